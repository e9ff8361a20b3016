// The one migration rule of both stores: a schema newer than the newest
// migration is refused before anything is applied, the missing migrations
// are applied in order, and one that fails ends the run there (the store's
// transaction then leaves the database as it was).
#include "ranking/stores/migrations.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace {

struct MigrationCase {
  const char* name;
  int current;
  // The version whose migration throws, or 0.
  int failing;
  std::vector<int> applied;
  bool throws;
};

class SchemaMigrationTest : public testing::TestWithParam<MigrationCase> {};

TEST_P(SchemaMigrationTest, AppliesWhatIsMissingInOrderOrRefuses) {
  const MigrationCase& c = GetParam();
  const std::vector<Ranking::Migration> migrations{{1, "0001_first.sql", "first"},
                                                   {2, "0002_second.sql", "second"},
                                                   {3, "0003_third.sql", "third"}};
  std::vector<int> applied;
  const auto run = [&] {
    Ranking::migrateSchema(
        migrations, [&] { return c.current; },
        [&](const Ranking::Migration& migration) {
          if (migration.version == c.failing) {
            throw std::runtime_error("failed");
          }
          applied.push_back(migration.version);
        });
  };
  if (c.throws) {
    EXPECT_THROW(run(), std::runtime_error);
  } else {
    EXPECT_NO_THROW(run());
  }
  EXPECT_EQ(applied, c.applied);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, SchemaMigrationTest,
    testing::Values(MigrationCase{"NewDatabase", 0, 0, {1, 2, 3}, false},
                    MigrationCase{"OneBehind", 2, 0, {3}, false},
                    MigrationCase{"UpToDate", 3, 0, {}, false},
                    MigrationCase{"NewerThanThisBuild", 4, 0, {}, true},
                    MigrationCase{"AFailedMigrationEndsTheRun", 0, 2, {1}, true}),
    [](const testing::TestParamInfo<MigrationCase>& info) { return info.param.name; });

} // namespace
