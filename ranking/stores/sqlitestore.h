// The ranking in one SQLite file: write-ahead log, every commit synced to
// disk before it returns (synchronous=FULL, so an answered registration
// survives a crash of the machine, not only of the server), a small pool of
// connections for the server's threads, prepared statements only.
#pragma once

#include "ranking/stores/store.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace Ranking {

class SqliteStore : public Store {
public:
  // How long an operation waits for a lock another connection or process
  // holds before it gives up with StoreUnavailable.
  static constexpr int busyTimeoutMilliseconds = 2000;

  // Opens (creating it when missing) the database and brings its schema up to
  // date; StoreUnavailable when the file cannot be opened or migrated.
  explicit SqliteStore(std::filesystem::path path);
  ~SqliteStore() override;

  Registration registerScore(const std::string& name, std::uint32_t score,
                             std::int64_t registeredAt) override;
  std::int64_t rankFor(std::uint32_t score) override;
  std::vector<Entry> page(std::int64_t offset, std::int64_t limit) override;
  std::int64_t count() override;
  bool healthy() override;

  class Connection;

private:
  class Lease;
  Lease acquire();
  void migrate(Connection& connection);

  std::filesystem::path path;
  // SQLite lets one connection write at a time; the server's threads queue
  // here in order instead of polling the file lock with growing sleeps.
  std::mutex writing;
  std::mutex idleGuard;
  std::vector<std::unique_ptr<Connection>> idle;
};

} // namespace Ranking
