#include "ranking/stores/namekeys.h"

#include "ranking/http/playername.h"

namespace Ranking::NameKeys {

void fill(const std::function<std::vector<Unkeyed>(std::int64_t limit)>& unkeyed,
          const std::function<void(std::int64_t id, const std::string& key)>& setKey) {
  // Each batch is keyed before the next is read, so the reads end.
  constexpr std::int64_t batch = 1000;
  for (;;) {
    const std::vector<Unkeyed> rows = unkeyed(batch);
    for (const Unkeyed& row : rows) {
      setKey(row.id, nameComparisonKey(row.name));
    }
    if (static_cast<std::int64_t>(rows.size()) < batch) {
      return;
    }
  }
}

} // namespace Ranking::NameKeys
