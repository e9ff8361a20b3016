// The ranking on a PostgreSQL database that several server instances share:
// the schema is migrated at start-up, registrations are idempotent on (the
// name's key, score) across instances (namekeys.h), the registrations
// waiting in one instance share one transaction (groupcommit.h), and ranks
// and pages come from the counts the database's triggers keep beside the
// registrations (scorecounts.h).
#pragma once

#include "ranking/stores/groupcommit.h"
#include "ranking/stores/postgresconnectionpool.h"
#include "ranking/stores/postgressettings.h"
#include "ranking/stores/store.h"

#include <span>
#include <string>
#include <vector>

namespace Ranking {

class PostgresStore : public Store {
public:
  // ADDRESS is "postgresql://..." (see parsePostgresAddress). Connects once
  // to migrate the schema: StoreUnavailable when the database cannot be
  // reached.
  explicit PostgresStore(const std::string& address);
  explicit PostgresStore(const PostgresAddress& address);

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

  // The registrations in one transaction, each in a savepoint of its own,
  // and one commit for all (what registerScore's group commit calls).
  std::vector<RegistrationOutcome> registerBatch(std::span<const RegistrationRequest> requests);

private:
  // Runs WORK on a pooled connection; a connection found broken is replaced
  // and WORK tried once more, which every operation here allows (a
  // registration is idempotent). Database failures become StoreUnavailable.
  template <typename Work>
  auto withConnection(Work work);

  PostgresConnectionPool pool;
  // The registrations of this instance waiting together share one
  // transaction, so that the counts every registration updates, which
  // serialize the commits of all instances, are held once for many.
  GroupCommit writer;
};

} // namespace Ranking
