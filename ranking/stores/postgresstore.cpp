#include "ranking/stores/postgresstore.h"

#include "ranking/stores/migrations.h"
#include "ranking/stores/scorecounts.h"

#include <pqxx/pqxx>

#include <array>
#include <optional>
#include <string_view>

namespace Ranking {

namespace {

// Any number, the same for every instance: the one that holds it migrates
// while the others starting at the same time wait.
constexpr std::int64_t migrationLock = 0x52754b61546f;

// SQLSTATE query_canceled: the statement timeout ran out.
constexpr std::string_view statementCancelled = "57014";

constexpr auto setStatementTimeout = "set_statement_timeout";
constexpr auto registrationByKey = "registration_by_key";
constexpr auto insertRegistration = "insert_registration";
constexpr auto entriesIn = "entries_in";
constexpr auto bucketsIn = "buckets_in";
constexpr auto pageOfScore = "page_of_score";
constexpr auto pageBelowScore = "page_below_score";
constexpr auto registrationCount = "registration_count";
constexpr auto ping = "ping";

void prepareStatements(pqxx::connection& connection) {
  connection.prepare(setStatementTimeout, "SELECT set_config('statement_timeout', $1, false)");
  connection.prepare(registrationByKey, "SELECT id, registered_at, tie_ordinal FROM registrations "
                                        "WHERE name = $1 AND score = $2");
  connection.prepare(insertRegistration,
                     "INSERT INTO registrations (name, score, registered_at) VALUES ($1, $2, $3) "
                     "ON CONFLICT ON CONSTRAINT registrations_once DO NOTHING "
                     "RETURNING id, registered_at, tie_ordinal");
  connection.prepare(entriesIn, "SELECT coalesce(sum(entries), 0)::bigint FROM score_counts "
                                "WHERE (level = 0 AND bucket BETWEEN $1 AND $2) "
                                "OR (level = 1 AND bucket BETWEEN $3 AND $4) "
                                "OR (level = 2 AND bucket BETWEEN $5 AND $6) "
                                "OR (level = 3 AND bucket BETWEEN $7 AND $8)");
  connection.prepare(bucketsIn, "SELECT bucket, entries FROM score_counts "
                                "WHERE level = $1 AND bucket BETWEEN $2 AND $3 AND entries > 0 "
                                "ORDER BY bucket DESC");
  connection.prepare(pageOfScore,
                     "SELECT id, name, score, registered_at, verified FROM registrations "
                     "WHERE score = $1 AND tie_ordinal > $2 ORDER BY tie_ordinal "
                     "LIMIT $3");
  connection.prepare(pageBelowScore,
                     "SELECT id, name, score, registered_at, verified FROM registrations "
                     "WHERE score < $1 ORDER BY score DESC, tie_ordinal LIMIT $2");
  connection.prepare(registrationCount,
                     "SELECT coalesce(sum(entries), 0)::bigint FROM score_counts WHERE level = 3");
  connection.prepare(ping, "SELECT 1");
}

// The entries in the counts' RANGES, one a level.
std::int64_t
countEntriesIn(pqxx::transaction_base& transaction,
               const std::array<ScoreCounts::BucketRange, ScoreCounts::levels>& ranges) {
  return transaction
      .exec_prepared1(entriesIn, ranges[0].first, ranges[0].last, ranges[1].first, ranges[1].last,
                      ranges[2].first, ranges[2].last, ranges[3].first, ranges[3].last)[0]
      .as<std::int64_t>();
}

void migrate(pqxx::connection& connection) {
  pqxx::work transaction(connection);
  transaction.exec_params("SELECT pg_advisory_xact_lock($1)", migrationLock);
  migrateSchema(
      migrationsFor("postgresql"),
      [&transaction] {
        if (transaction.exec1("SELECT to_regclass('schema_version')")[0].is_null()) {
          return 0;
        }
        return transaction.exec1("SELECT coalesce(max(version), 0) FROM schema_version")[0]
            .as<int>();
      },
      [&transaction](const Migration& migration) {
        transaction.exec(std::string(migration.statements));
        transaction.exec_params("INSERT INTO schema_version (version, applied_at) "
                                "VALUES ($1, extract(epoch FROM now())::bigint)",
                                migration.version);
      });
  transaction.commit();
}

// SQLSTATE classes and codes that mean the database, not the request, failed:
// connection exceptions, insufficient resources (too many connections, a full
// disk), the server shutting down or starting, a cancelled statement.
bool databaseUnavailable(std::string_view state) {
  return state.starts_with("08") || state.starts_with("53") || state.starts_with("57") ||
         state.starts_with("58");
}

} // namespace

PostgresStore::PostgresStore(const std::string& address)
    : PostgresStore(parsePostgresAddress(address)) {}

PostgresStore::PostgresStore(const PostgresAddress& address)
    : pool(address.connection, address.settings,
           [settings = address.settings](pqxx::connection& opened) {
             prepareStatements(opened);
             pqxx::nontransaction session(opened);
             session.exec_prepared(setStatementTimeout,
                                   std::to_string(settings.statementTimeout.count()));
           }) {
  try {
    const auto migrating = pool.connect();
    migrate(*migrating);
  } catch (const pqxx::broken_connection& error) {
    throw StoreUnavailable(std::string("the database cannot be reached: ") + error.what());
  } catch (const pqxx::sql_error& error) {
    if (!databaseUnavailable(error.sqlstate())) {
      throw;
    }
    throw StoreUnavailable(std::string("the database failed: ") + error.what());
  }
}

template <typename Work>
auto PostgresStore::withConnection(Work work) {
  for (int attempt = 1;; ++attempt) {
    auto lease = pool.acquire();
    std::string problem;
    try {
      return work(*lease);
    } catch (const pqxx::sql_error& error) {
      if (error.sqlstate() == statementCancelled) {
        throw StoreUnavailable("the database took too long");
      }
      if (!databaseUnavailable(error.sqlstate())) {
        throw;
      }
      problem = error.what();
    } catch (const pqxx::failure& error) {
      // Broken, broken during a commit, or rolled back by the database.
      problem = error.what();
    }
    lease.discard();
    pool.discardIdle();
    if (attempt == 2) {
      throw StoreUnavailable("the database cannot be reached: " + problem);
    }
  }
}

namespace {

// The registration, or the entry of its name and score found, inside a
// transaction. The database's triggers (see the migration) give a new
// registration its place among its ties and count it.
Registration registerIn(pqxx::work& transaction, const std::string& name, std::uint32_t score,
                        std::int64_t registeredAt) {
  const std::int64_t wideScore = score;
  Registration registration;
  auto stored = transaction.exec_prepared(insertRegistration, name, wideScore, registeredAt);
  registration.added = !stored.empty();
  if (!registration.added) {
    stored = transaction.exec_prepared(registrationByKey, name, wideScore);
  }
  registration.entry.id = stored.at(0)[0].as<std::int64_t>();
  registration.entry.registeredAt = stored.at(0)[1].as<std::int64_t>();
  registration.entry.name = name;
  registration.entry.score = score;
  registration.entry.rank = countEntriesIn(transaction, ScoreCounts::rangesAbove(score, false)) +
                            stored.at(0)[2].as<std::int64_t>();
  return registration;
}

} // namespace

Registration PostgresStore::registerScore(const std::string& name, std::uint32_t score,
                                          std::int64_t registeredAt) {
  return withConnection([&](pqxx::connection& connection) {
    pqxx::work transaction(connection);
    const Registration registration = registerIn(transaction, name, score, registeredAt);
    transaction.commit();
    return registration;
  });
}

// A read of one statement runs on its own (autocommit) and costs one round
// trip rather than three with BEGIN and COMMIT.
std::int64_t PostgresStore::rankFor(std::uint32_t score) {
  return withConnection([&](pqxx::connection& connection) {
    pqxx::nontransaction transaction(connection);
    return countEntriesIn(transaction, ScoreCounts::rangesAbove(score, true)) + 1;
  });
}

// The first page is one statement on its own; a deeper one walks down the
// counts and reads its entries in one snapshot.
std::vector<Entry> PostgresStore::page(std::int64_t offset, std::int64_t limit) {
  return withConnection([&](pqxx::connection& connection) {
    std::vector<Entry> entries;
    const auto read = [&](const pqxx::result& rows) {
      for (const auto& row : rows) {
        Entry entry;
        entry.rank = offset + static_cast<std::int64_t>(entries.size()) + 1;
        entry.id = row[0].as<std::int64_t>();
        entry.name = row[1].as<std::string>();
        entry.score = static_cast<std::uint32_t>(row[2].as<std::int64_t>());
        entry.registeredAt = row[3].as<std::int64_t>();
        entry.verified = row[4].as<bool>();
        entries.push_back(std::move(entry));
      }
    };
    if (limit <= 0) {
      return entries;
    }
    if (offset == 0) {
      pqxx::nontransaction transaction(connection);
      read(transaction.exec_prepared(pageBelowScore, ScoreCounts::aboveEveryScore, limit));
      return entries;
    }
    pqxx::transaction<pqxx::repeatable_read, pqxx::read_only> snapshot(connection);
    const std::optional<ScoreCounts::Place> place =
        ScoreCounts::placeAt(offset, [&snapshot](const ScoreCounts::BucketRange& range) {
          std::vector<ScoreCounts::Bucket> buckets;
          for (const auto& row :
               snapshot.exec_prepared(bucketsIn, range.level, range.first, range.last)) {
            buckets.push_back({row[0].as<std::int64_t>(), row[1].as<std::int64_t>()});
          }
          return buckets;
        });
    if (!place) {
      return entries;
    }
    const std::int64_t wideScore = place->score;
    read(snapshot.exec_prepared(pageOfScore, wideScore, place->tiesBefore, limit));
    const auto missing = limit - static_cast<std::int64_t>(entries.size());
    if (missing > 0) {
      read(snapshot.exec_prepared(pageBelowScore, wideScore, missing));
    }
    snapshot.commit();
    return entries;
  });
}

std::int64_t PostgresStore::count() {
  return withConnection([](pqxx::connection& connection) {
    pqxx::nontransaction transaction(connection);
    return transaction.exec_prepared1(registrationCount)[0].as<std::int64_t>();
  });
}

bool PostgresStore::healthy() {
  try {
    return withConnection([](pqxx::connection& connection) {
      pqxx::nontransaction transaction(connection);
      return transaction.exec_prepared1(ping)[0].as<int>() == 1;
    });
  } catch (const StoreUnavailable&) {
    return false;
  }
}

// The replays' statements are not prepared: a replay costs a verification,
// next to which planning is nothing. A lock on the table's waiting or
// queued rows would serialise every upload; the bounds are counted without
// one and may be passed by the uploads of the same instant.
bool PostgresStore::keepReplay(const std::string& token, const std::string& bytes,
                               const std::string& digest, std::int64_t receivedAt,
                               std::int64_t maximumWaiting) {
  return withConnection([&](pqxx::connection& connection) {
    pqxx::work transaction(connection);
    const pqxx::result kept = transaction.exec_params(
        "INSERT INTO replays (token, bytes, digest, received_at) "
        "SELECT $1, $2, $3, $4 WHERE (SELECT count(*) FROM replays WHERE state = 'waiting') < $5",
        token, pqxx::binarystring(bytes), digest, receivedAt, maximumWaiting);
    transaction.commit();
    return kept.affected_rows() == 1;
  });
}

QueueOutcome PostgresStore::queueReplay(const std::string& token, const std::string& name,
                                        std::uint32_t score, std::int64_t queuedAt,
                                        std::int64_t maximumQueued) {
  return withConnection([&](pqxx::connection& connection) {
    const std::int64_t wideScore = score;
    pqxx::work transaction(connection);
    const pqxx::result found = transaction.exec_params(
        "SELECT state, coalesce(name, ''), coalesce(score, -1), digest FROM replays "
        "WHERE token = $1 FOR UPDATE",
        token);
    if (found.empty()) {
      return QueueOutcome::unknown;
    }
    const std::string state = found[0][0].as<std::string>();
    if (state != "waiting") {
      const bool same = state != "refused" && found[0][1].as<std::string>() == name &&
                        found[0][2].as<std::int64_t>() == wideScore;
      return same ? QueueOutcome::alreadyQueued : QueueOutcome::taken;
    }
    if (transaction.exec1("SELECT count(*) FROM replays WHERE state = 'queued'")[0]
            .as<std::int64_t>() >= maximumQueued) {
      return QueueOutcome::full;
    }
    // The unique index on the digests of queued and verified replays
    // refuses the same game queued twice, by two instances at once too.
    try {
      transaction.exec_params0("UPDATE replays SET state = 'queued', name = $2, score = $3, "
                               "queued_at = $4 WHERE token = $1",
                               token, name, wideScore, queuedAt);
    } catch (const pqxx::unique_violation&) {
      return QueueOutcome::duplicate;
    }
    transaction.commit();
    return QueueOutcome::queued;
  });
}

std::optional<ReplayClaim> PostgresStore::claimReplay(std::int64_t now, std::int64_t leaseSeconds) {
  return withConnection([&](pqxx::connection& connection) -> std::optional<ReplayClaim> {
    pqxx::work transaction(connection);
    const pqxx::result claimed = transaction.exec_params(
        "UPDATE replays SET lease_until = $2, attempts = attempts + 1 WHERE token = "
        "(SELECT token FROM replays WHERE state = 'queued' "
        "AND (lease_until IS NULL OR lease_until < $1) ORDER BY queued_at, token LIMIT 1 "
        "FOR UPDATE SKIP LOCKED) "
        "RETURNING token, bytes, name, score, queued_at, attempts",
        now, now + leaseSeconds);
    transaction.commit();
    if (claimed.empty()) {
      return std::nullopt;
    }
    ReplayClaim claim;
    claim.token = claimed[0][0].as<std::string>();
    claim.bytes = pqxx::binarystring(claimed[0][1]).str();
    claim.name = claimed[0][2].as<std::string>();
    claim.score = static_cast<std::uint32_t>(claimed[0][3].as<std::int64_t>());
    claim.queuedAt = claimed[0][4].as<std::int64_t>();
    claim.attempts = claimed[0][5].as<int>();
    return claim;
  });
}

std::optional<Registration> PostgresStore::acceptReplay(const ReplayClaim& claim) {
  return withConnection([&](pqxx::connection& connection) -> std::optional<Registration> {
    pqxx::work transaction(connection);
    if (transaction
            .exec_params("SELECT 1 FROM replays WHERE token = $1 AND state = 'queued' FOR UPDATE",
                         claim.token)
            .empty()) {
      return std::nullopt;
    }
    Registration registration = registerIn(transaction, claim.name, claim.score, claim.queuedAt);
    transaction.exec_params0("UPDATE registrations SET verified = true WHERE id = $1",
                             registration.entry.id);
    transaction.exec_params0("UPDATE replays SET state = 'verified', registration_id = $2, "
                             "lease_until = NULL WHERE token = $1",
                             claim.token, registration.entry.id);
    transaction.commit();
    registration.entry.verified = true;
    return registration;
  });
}

void PostgresStore::refuseReplay(const std::string& token, const std::string& refusal,
                                 std::int64_t refusedAt) {
  withConnection([&](pqxx::connection& connection) {
    pqxx::nontransaction transaction(connection);
    transaction.exec_params0("UPDATE replays SET state = 'refused', refusal = $2, judged_at = $3, "
                             "bytes = ''::bytea, lease_until = NULL "
                             "WHERE token = $1 AND state = 'queued'",
                             token, refusal, refusedAt);
  });
}

std::optional<ReplayStatus> PostgresStore::replayStatus(const std::string& token) {
  return withConnection([&](pqxx::connection& connection) -> std::optional<ReplayStatus> {
    pqxx::nontransaction transaction(connection);
    const pqxx::result found = transaction.exec_params(
        "SELECT state, coalesce(name, ''), coalesce(score, 0), coalesce(refusal, ''), "
        "coalesce(registration_id, 0) FROM replays WHERE token = $1",
        token);
    if (found.empty()) {
      return std::nullopt;
    }
    ReplayStatus status;
    status.state = replayStateNamed(found[0][0].as<std::string>());
    status.name = found[0][1].as<std::string>();
    status.score = static_cast<std::uint32_t>(found[0][2].as<std::int64_t>());
    status.refusal = found[0][3].as<std::string>();
    status.registrationId = found[0][4].as<std::int64_t>();
    if (status.registrationId != 0) {
      const pqxx::result place = transaction.exec_params(
          "SELECT score, tie_ordinal FROM registrations WHERE id = $1", status.registrationId);
      if (!place.empty()) {
        status.rank =
            countEntriesIn(transaction,
                           ScoreCounts::rangesAbove(
                               static_cast<std::uint32_t>(place[0][0].as<std::int64_t>()), false)) +
            place[0][1].as<std::int64_t>();
      }
    }
    return status;
  });
}

std::optional<VerifiedReplay> PostgresStore::verifiedReplay(std::int64_t registrationId) {
  return withConnection([&](pqxx::connection& connection) -> std::optional<VerifiedReplay> {
    pqxx::nontransaction transaction(connection);
    const pqxx::result found = transaction.exec_params(
        "SELECT registrations.name, registrations.score, registrations.registered_at, "
        "replays.bytes FROM registrations JOIN replays ON replays.registration_id = "
        "registrations.id WHERE registrations.id = $1 AND registrations.verified "
        "AND replays.state = 'verified'",
        registrationId);
    if (found.empty()) {
      return std::nullopt;
    }
    VerifiedReplay replay;
    replay.entry.id = registrationId;
    replay.entry.name = found[0][0].as<std::string>();
    replay.entry.score = static_cast<std::uint32_t>(found[0][1].as<std::int64_t>());
    replay.entry.registeredAt = found[0][2].as<std::int64_t>();
    replay.entry.verified = true;
    replay.bytes = pqxx::binarystring(found[0][3]).str();
    return replay;
  });
}

void PostgresStore::dropStaleReplays(std::int64_t waitingSince, std::int64_t refusedSince) {
  withConnection([&](pqxx::connection& connection) {
    pqxx::nontransaction transaction(connection);
    transaction.exec_params0("DELETE FROM replays WHERE (state = 'waiting' AND received_at < $1) "
                             "OR (state = 'refused' AND judged_at < $2)",
                             waitingSince, refusedSince);
  });
}

} // namespace Ranking
