// One step of a store's schema, applied once and in order of version at
// start-up; each engine has the same versions in its own dialect.
#pragma once

#include <span>
#include <string_view>

namespace Ranking {

struct Migration {
  int version = 0;
  std::string_view name;
  std::string_view sql;
};

// Generated from migrations/postgresql/, in order of version.
std::span<const Migration> migrations_postgresql();

} // namespace Ranking
