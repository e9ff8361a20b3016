#include "ranking/stores/postgresstore.h"

#include "ranking/stores/migrations.h"
#include "ranking/stores/scorecounts.h"

#include <pqxx/pqxx>

#include <array>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>

namespace Ranking {

namespace {

// Any number, the same for every instance: the one that holds it migrates
// while the others starting at the same time wait.
constexpr std::int64_t migrationLock = 0x52754b61546f;

// SQLSTATE query_canceled: the statement timeout ran out.
constexpr std::string_view statementCancelled = "57014";

constexpr auto setStatementTimeout = "set_statement_timeout";
constexpr auto registrationByKey = "registration_by_key";
constexpr auto createCounts = "create_counts";
constexpr auto lockCounts = "lock_counts";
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
  connection.prepare(pageOfScore, "SELECT id, name, score, registered_at FROM registrations "
                                  "WHERE score = $1 AND tie_ordinal > $2 ORDER BY tie_ordinal "
                                  "LIMIT $3");
  connection.prepare(pageBelowScore, "SELECT id, name, score, registered_at FROM registrations "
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

// The counts at every level of the batch's scores, as the two arrays (levels
// and buckets, in the text form of PostgreSQL's arrays) of createCounts and
// lockCounts.
std::pair<std::string, std::string> countsOf(std::span<const RegistrationRequest> requests) {
  std::set<std::pair<int, std::int64_t>> counts;
  for (const RegistrationRequest& request : requests) {
    for (int level = 0; level < ScoreCounts::levels; ++level) {
      counts.emplace(level, ScoreCounts::bucketOf(request.score, level));
    }
  }
  std::string levels;
  std::string buckets;
  for (const auto& [level, bucket] : counts) {
    levels += levels.empty() ? '{' : ',';
    levels += std::to_string(level);
    buckets += buckets.empty() ? '{' : ',';
    buckets += std::to_string(bucket);
  }
  levels += '}';
  buckets += '}';
  return {levels, buckets};
}

// One registration in the batch's transaction; the database's triggers (see
// the migration) give a new one its place among its ties and count it.
Registration registerOne(pqxx::transaction_base& transaction, const RegistrationRequest& request) {
  const std::int64_t wideScore = request.score;
  Registration registration;
  auto stored =
      transaction.exec_prepared(insertRegistration, request.name, wideScore, request.registeredAt);
  registration.added = !stored.empty();
  if (!registration.added) {
    stored = transaction.exec_prepared(registrationByKey, request.name, wideScore);
  }
  registration.entry.id = stored.at(0)[0].as<std::int64_t>();
  registration.entry.registeredAt = stored.at(0)[1].as<std::int64_t>();
  registration.entry.name = request.name;
  registration.entry.score = request.score;
  registration.entry.rank =
      countEntriesIn(transaction, ScoreCounts::rangesAbove(request.score, false)) +
      stored.at(0)[2].as<std::int64_t>();
  return registration;
}

} // namespace

// Each registration in a savepoint of its own: one the database refuses is
// rolled back alone; a failure of the database fails the batch, which
// withConnection may run again whole (each registration is idempotent).
std::vector<RegistrationOutcome>
PostgresStore::registerBatch(std::span<const RegistrationRequest> requests) {
  return withConnection([&](pqxx::connection& connection) {
    pqxx::work transaction(connection);
    const auto [levels, buckets] = countsOf(requests);
    transaction.exec_prepared(createCounts, levels, buckets);
    transaction.exec_prepared(lockCounts, levels, buckets);
    std::vector<RegistrationOutcome> outcomes;
    outcomes.reserve(requests.size());
    for (const RegistrationRequest& request : requests) {
      transaction.exec("SAVEPOINT registration");
      try {
        outcomes.emplace_back(registerOne(transaction, request));
      } catch (const pqxx::sql_error& error) {
        if (error.sqlstate() == statementCancelled || databaseUnavailable(error.sqlstate())) {
          throw;
        }
        outcomes.emplace_back(std::current_exception());
        transaction.exec("ROLLBACK TO SAVEPOINT registration");
      }
      transaction.exec("RELEASE SAVEPOINT registration");
    }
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

} // namespace Ranking
