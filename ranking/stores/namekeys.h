// The key each registration's name is compared by (nameComparisonKey, from
// ICU's character properties, so worked out here rather than in SQL), kept
// in the column name_key beside the name: a name registers a score once
// under its key, on both engines (the unique index on (name_key, score)).
// A registration stored before the keys existed (an older schema, or an
// older instance still running during an upgrade) has none: the migration
// that adds the column keys in SQL the names of printable ASCII with single
// spaces, which are their own keys, and each store fills in the rest here
// when it starts, in its migration's transaction. An older registration
// whose key another registration of its score already holds (the same name
// typed twice with something invisible between, before the keys) keeps its
// entry with the key '', which matches no name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Ranking::NameKeys {

// Both engines' SQL, with the parameters $1, $2 that SQLite reads as well.
// The index on the keys leaves out '', so each lookup says so too.
inline constexpr const char* withoutKey =
    "SELECT id, name FROM registrations WHERE name_key IS NULL ORDER BY id LIMIT $1";
inline constexpr const char* setKey =
    "UPDATE registrations SET name_key = CASE WHEN EXISTS (SELECT 1 FROM registrations AS keyed "
    "WHERE keyed.name_key = $1 AND keyed.name_key <> '' AND keyed.score = registrations.score) "
    "THEN '' ELSE $1 END WHERE id = $2";

struct Unkeyed {
  std::int64_t id = 0;
  std::string name;
};

// Gives every registration without a key its key, in the order of their
// ids: `unkeyed` reads at most `limit` of them (NameKeys::withoutKey),
// `setKey` runs NameKeys::setKey for one.
void fill(const std::function<std::vector<Unkeyed>(std::int64_t limit)>& unkeyed,
          const std::function<void(std::int64_t id, const std::string& key)>& setKey);

} // namespace Ranking::NameKeys
