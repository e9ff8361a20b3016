// The ranking in one SQLite file: write-ahead log, every commit synced to
// disk before it returns (synchronous=FULL, so an answered registration
// survives a crash of the machine, not only of the server; the registrations
// waiting together share one commit, see groupcommit.h), a small pool of
// connections for the server's threads, prepared statements only. The file
// deleted, moved away or replaced under a running server makes every write
// and the health check unavailable (the device and inode at the path are
// compared with the opened file's before and after each write transaction)
// until the opened file is back at its path: a registration is never
// answered as stored into a file nobody will open again, and no connection
// is opened on another file beside the ones open, whose WAL index in shared
// memory SQLite would then truncate under them (SIGBUS).
#pragma once

#include "ranking/stores/groupcommit.h"
#include "ranking/stores/store.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sys/types.h>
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
  bool keepReplay(const std::string& token, const std::string& bytes, const std::string& digest,
                  std::int64_t receivedAt, std::int64_t maximumWaiting) override;
  QueueOutcome queueReplay(const std::string& token, const std::string& name, std::uint32_t score,
                           std::int64_t queuedAt, std::int64_t maximumQueued) override;
  std::optional<ReplayClaim> claimReplay(std::int64_t now, std::int64_t leaseSeconds) override;
  std::optional<Registration> acceptReplay(const ReplayClaim& claim) override;
  void refuseReplay(const std::string& token, const std::string& refusal,
                    std::int64_t refusedAt) override;
  std::optional<ReplayStatus> replayStatus(const std::string& token) override;
  std::optional<VerifiedReplay> verifiedReplay(std::int64_t registrationId) override;
  void dropStaleReplays(std::int64_t waitingSince, std::int64_t refusedSince) override;

  // The registrations in one write transaction, each in a savepoint of its
  // own, and one commit for all (what registerScore's group commit calls).
  std::vector<RegistrationOutcome> registerBatch(std::span<const RegistrationRequest> requests);

  class Connection;

private:
  class Lease;
  Lease acquire();
  // WORK(connection) in a write transaction of the one writer, committed
  // after it (an answer read before any write commits nothing), with the
  // file checked before and after.
  template <typename Work>
  auto inWriteTransaction(Work work);
  void migrate(Connection& connection);
  struct FileIdentity {
    dev_t device;
    ino_t inode;
  };
  std::optional<FileIdentity> identityAtPath() const;
  // StoreUnavailable unless the file at the path is the one opened first.
  void checkFileIsTheOpenedOne() const;

  std::filesystem::path path;
  FileIdentity opened{};
  std::mutex idleGuard;
  std::vector<std::unique_ptr<Connection>> idle;
  // SQLite lets one connection write at a time: the server's threads queue
  // here in order instead of polling the file lock with growing sleeps, and
  // the registrations that queued while one batch was written share the
  // next commit.
  GroupCommit writer;
  // The one writer: a batch of registrations and the replays' writes take
  // it in turn.
  std::mutex writing;
};

} // namespace Ranking
