#include "ranking/stores/postgresstore.h"

#include "ranking/http/playername.h"
#include "ranking/stores/migrations.h"
#include "ranking/stores/namekeys.h"
#include "ranking/stores/scorecounts.h"

#include <pqxx/pqxx>

#include <array>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>

namespace Ranking {

namespace {

// Any number, the same for every instance: the one that holds it migrates
// while the others starting at the same time wait.
constexpr std::int64_t migrationLock = 0x52754b61546f;

// SQLSTATE query_canceled: the statement timeout ran out.
constexpr std::string_view statementCancelled = "57014";

constexpr auto setStatementTimeout = "set_statement_timeout";
constexpr auto createCounts = "create_counts";
constexpr auto lockCounts = "lock_counts";
constexpr auto registerBatchOfRows = "register_batch";
constexpr auto entriesAboveEach = "entries_above_each";
constexpr auto entriesIn = "entries_in";
constexpr auto bucketsIn = "buckets_in";
constexpr auto pageOfScore = "page_of_score";
constexpr auto pageBelowScore = "page_below_score";
constexpr auto registrationCount = "registration_count";
constexpr auto ping = "ping";
constexpr auto unkeyedRegistrations = "unkeyed_registrations";
constexpr auto setNameKey = "set_name_key";

// The registrations of a batch, each inserted by a statement of its own
// (so that the triggers have counted one before the next takes its place
// among its ties) in a block of its own (so that one the database refuses is
// rolled back alone, and its SQLSTATE and message returned in its row), in
// one round trip: a function of the session, made on each new connection,
// which an older instance never sees. Each row is the entry under the
// name's key (new or stored before; a registration of an older instance,
// during an upgrade, has no key yet and is found by its name), its place
// among its ties, whether it was new, and the name it is stored under. The
// insert names no conflict target: the name's key or the name itself.
constexpr auto registerBatchFunction = R"(
CREATE FUNCTION pg_temp.register_batch(names text[], name_keys text[], scores bigint[],
                                       times bigint[])
RETURNS TABLE (entry_id bigint, entry_registered_at bigint, entry_tie_ordinal bigint,
               entry_added boolean, refusal_state text, refusal text, entry_name text)
LANGUAGE plpgsql AS $$
BEGIN
  FOR i IN 1 .. coalesce(array_length(names, 1), 0) LOOP
    entry_id := NULL;
    entry_registered_at := NULL;
    entry_tie_ordinal := NULL;
    entry_name := NULL;
    refusal_state := NULL;
    refusal := NULL;
    BEGIN
      INSERT INTO registrations AS r (name, name_key, score, registered_at)
      VALUES (names[i], name_keys[i], scores[i], times[i])
      ON CONFLICT DO NOTHING
      RETURNING r.id, r.registered_at, r.tie_ordinal, r.name
      INTO entry_id, entry_registered_at, entry_tie_ordinal, entry_name;
      entry_added := FOUND;
      IF NOT entry_added THEN
        SELECT r.id, r.registered_at, r.tie_ordinal, r.name
        INTO entry_id, entry_registered_at, entry_tie_ordinal, entry_name
        FROM registrations AS r
        WHERE r.name_key = name_keys[i] AND r.name_key <> '' AND r.score = scores[i];
        IF NOT FOUND THEN
          SELECT r.id, r.registered_at, r.tie_ordinal, r.name
          INTO entry_id, entry_registered_at, entry_tie_ordinal, entry_name
          FROM registrations AS r WHERE r.name = names[i] AND r.score = scores[i];
        END IF;
      END IF;
    EXCEPTION WHEN OTHERS THEN
      entry_added := false;
      refusal_state := SQLSTATE;
      refusal := SQLERRM;
    END;
    RETURN NEXT;
  END LOOP;
END $$)";

void prepareStatements(pqxx::connection& connection) {
  connection.prepare(setStatementTimeout, "SELECT set_config('statement_timeout', $1, false)");
  // The counts a batch will update, made and locked before its first
  // insert, in the order of (level, bucket) that every registration's
  // triggers follow too, so that batches of several instances and single
  // registrations queue on them rather than deadlock.
  connection.prepare(createCounts,
                     "INSERT INTO score_counts (level, bucket, entries) "
                     "SELECT level, bucket, 0 FROM unnest($1::integer[], $2::bigint[]) "
                     "AS wanted (level, bucket) ORDER BY level, bucket "
                     "ON CONFLICT (level, bucket) DO NOTHING");
  connection.prepare(lockCounts, "SELECT 1 FROM score_counts WHERE (level, bucket) IN "
                                 "(SELECT * FROM unnest($1::integer[], $2::bigint[])) "
                                 "ORDER BY level, bucket FOR UPDATE");
  connection.prepare(registerBatchOfRows, "SELECT * FROM pg_temp.register_batch("
                                          "$1::text[], $2::text[], $3::bigint[], $4::bigint[])");
  connection.prepare(entriesAboveEach,
                     "SELECT (SELECT coalesce(sum(entries), 0) FROM score_counts "
                     "WHERE (level = 0 AND bucket BETWEEN f0 AND l0) "
                     "OR (level = 1 AND bucket BETWEEN f1 AND l1) "
                     "OR (level = 2 AND bucket BETWEEN f2 AND l2) "
                     "OR (level = 3 AND bucket BETWEEN f3 AND l3))::bigint "
                     "FROM unnest($1::bigint[], $2::bigint[], $3::bigint[], $4::bigint[], "
                     "$5::bigint[], $6::bigint[], $7::bigint[], $8::bigint[]) WITH ORDINALITY "
                     "AS ranges (f0, l0, f1, l1, f2, l2, f3, l3, position) ORDER BY position");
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
  connection.prepare(unkeyedRegistrations, NameKeys::withoutKey);
  connection.prepare(setNameKey, NameKeys::setKey);
  NameKeys::fill(
      [&transaction](std::int64_t limit) {
        std::vector<NameKeys::Unkeyed> rows;
        for (const auto& row : transaction.exec_prepared(unkeyedRegistrations, limit)) {
          rows.push_back({row[0].as<std::int64_t>(), row[1].as<std::string>()});
        }
        return rows;
      },
      [&transaction](std::int64_t id, const std::string& key) {
        transaction.exec_prepared(setNameKey, key, id);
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
             pqxx::nontransaction session(opened);
             session.exec(registerBatchFunction);
             prepareStatements(opened);
             session.exec_prepared(setStatementTimeout,
                                   std::to_string(settings.statementTimeout.count()));
           }),
      writer(
          [this](std::span<const RegistrationRequest> requests) { return registerBatch(requests); },
          GroupCommit::defaultMaxBatch, address.settings.poolWait) {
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

Registration PostgresStore::registerScore(const std::string& name, std::uint32_t score,
                                          std::int64_t registeredAt) {
  return writer.submit({name, score, registeredAt});
}

namespace {

// A batch's values as one parameter of an array type, in PostgreSQL's text
// form of arrays: each element in double quotes, in which only a double
// quote and a backslash are escaped (a name is valid UTF-8 without NUL).
class ArrayText {
public:
  void add(std::string_view element) {
    text += text.empty() ? "{\"" : ",\"";
    for (const char c : element) {
      if (c == '"' || c == '\\') {
        text += '\\';
      }
      text += c;
    }
    text += '"';
  }
  void add(std::int64_t number) { add(std::string_view(std::to_string(number))); }
  std::string finished() const { return text.empty() ? "{}" : text + "}"; }

private:
  std::string text;
};

// The counts at every level of the batch's scores, as the two arrays (levels
// and buckets) of createCounts and lockCounts.
std::pair<std::string, std::string> countsOf(std::span<const RegistrationRequest> requests) {
  std::set<std::pair<int, std::int64_t>> counts;
  for (const RegistrationRequest& request : requests) {
    for (int level = 0; level < ScoreCounts::levels; ++level) {
      counts.emplace(level, ScoreCounts::bucketOf(request.score, level));
    }
  }
  ArrayText levels;
  ArrayText buckets;
  for (const auto& [level, bucket] : counts) {
    levels.add(std::int64_t{level});
    buckets.add(bucket);
  }
  return {levels.finished(), buckets.finished()};
}

// A batch's parameters, worked out once however often withConnection runs
// it.
struct BatchParameters {
  explicit BatchParameters(std::span<const RegistrationRequest> requests) : requests(requests) {
    for (const RegistrationRequest& request : requests) {
      names.add(request.name);
      nameKeys.add(nameComparisonKey(request.name));
      scores.add(std::int64_t{request.score});
      times.add(request.registeredAt);
      const auto above = ScoreCounts::rangesAbove(request.score, false);
      for (int level = 0; level < ScoreCounts::levels; ++level) {
        ranges[2 * level].add(above[level].first);
        ranges[2 * level + 1].add(above[level].last);
      }
    }
    std::tie(levels, buckets) = countsOf(requests);
  }

  std::span<const RegistrationRequest> requests;
  ArrayText names;
  ArrayText nameKeys;
  ArrayText scores;
  ArrayText times;
  std::array<ArrayText, 2 * ScoreCounts::levels> ranges;
  std::string levels;
  std::string buckets;
};

// The batch inside TRANSACTION, in one round trip for its rows and one for
// its ranks, whatever its size. A registration the database refuses (its row
// names why) fails alone; one that failed because the database did (gone,
// full, cancelled) fails the batch.
std::vector<RegistrationOutcome> registerBatchIn(pqxx::work& transaction,
                                                 const BatchParameters& batch) {
  transaction.exec_prepared(createCounts, batch.levels, batch.buckets);
  transaction.exec_prepared(lockCounts, batch.levels, batch.buckets);
  const pqxx::result rows = transaction.exec_prepared(
      registerBatchOfRows, batch.names.finished(), batch.nameKeys.finished(),
      batch.scores.finished(), batch.times.finished());
  // Each rank as the ranking stands once the batch is committed, the same
  // as what the next reader sees.
  const auto& ranges = batch.ranges;
  const pqxx::result entriesAbove =
      transaction.exec_prepared(entriesAboveEach, ranges[0].finished(), ranges[1].finished(),
                                ranges[2].finished(), ranges[3].finished(), ranges[4].finished(),
                                ranges[5].finished(), ranges[6].finished(), ranges[7].finished());
  std::vector<RegistrationOutcome> outcomes;
  for (std::size_t i = 0; i < batch.requests.size(); ++i) {
    const auto& row = rows.at(i);
    if (!row[4].is_null()) {
      const std::string state = row[4].as<std::string>();
      if (state == statementCancelled || databaseUnavailable(state)) {
        throw StoreUnavailable("the database failed: " + row[5].as<std::string>());
      }
      outcomes.emplace_back(std::make_exception_ptr(
          std::runtime_error("the database refused a registration: " + row[5].as<std::string>())));
      continue;
    }
    Registration registration;
    registration.added = row[3].as<bool>();
    registration.entry.id = row[0].as<std::int64_t>();
    registration.entry.registeredAt = row[1].as<std::int64_t>();
    registration.entry.name = row[6].as<std::string>();
    registration.entry.score = batch.requests[i].score;
    registration.entry.rank = row[2].as<std::int64_t>() + entriesAbove.at(i)[0].as<std::int64_t>();
    outcomes.emplace_back(registration);
  }
  return outcomes;
}

} // namespace

// withConnection may run a batch again whole: each registration is
// idempotent.
std::vector<RegistrationOutcome>
PostgresStore::registerBatch(std::span<const RegistrationRequest> requests) {
  const BatchParameters batch(requests);
  return withConnection([&](pqxx::connection& connection) {
    pqxx::work transaction(connection);
    std::vector<RegistrationOutcome> outcomes = registerBatchIn(transaction, batch);
    transaction.commit();
    return outcomes;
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
  const RegistrationRequest request{claim.name, claim.score, claim.queuedAt};
  const BatchParameters batch(std::span(&request, 1));
  return withConnection([&](pqxx::connection& connection) -> std::optional<Registration> {
    pqxx::work transaction(connection);
    if (transaction
            .exec_params("SELECT 1 FROM replays WHERE token = $1 AND state = 'queued' FOR UPDATE",
                         claim.token)
            .empty()) {
      return std::nullopt;
    }
    RegistrationOutcome outcome = std::move(registerBatchIn(transaction, batch).at(0));
    if (auto* refusal = std::get_if<std::exception_ptr>(&outcome)) {
      std::rethrow_exception(*refusal);
    }
    Registration registration = std::get<Registration>(std::move(outcome));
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
