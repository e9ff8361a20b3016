#include "ranking/stores/postgresstore.h"

#include "ranking/stores/migrations.h"

#include <pqxx/pqxx>

#include <string_view>

namespace Ranking {

namespace {

// Any number, the same for every instance: the one that holds it migrates
// while the others starting at the same time wait.
constexpr std::int64_t migrationLock = 0x52754b61546f;

// SQLSTATE query_canceled: the statement timeout ran out.
constexpr std::string_view statementCancelled = "57014";

constexpr auto setStatementTimeout = "set_statement_timeout";
constexpr auto insertRegistration = "insert_registration";
constexpr auto registrationByKey = "registration_by_key";
constexpr auto rankOfRegistration = "rank_of_registration";
constexpr auto rankOfScore = "rank_of_score";
constexpr auto rankingPage = "ranking_page";
constexpr auto registrationCount = "registration_count";
constexpr auto ping = "ping";

void prepareStatements(pqxx::connection& connection) {
  connection.prepare(setStatementTimeout, "SELECT set_config('statement_timeout', $1, false)");
  connection.prepare(insertRegistration,
                     "INSERT INTO registrations (name, score, registered_at) VALUES ($1, $2, $3) "
                     "ON CONFLICT ON CONSTRAINT registrations_once DO NOTHING "
                     "RETURNING id, registered_at");
  connection.prepare(registrationByKey,
                     "SELECT id, registered_at FROM registrations WHERE name = $1 AND score = $2");
  // Two counts along the index on (score DESC, id): those with a higher
  // score, and the earlier ones with the same.
  connection.prepare(rankOfRegistration,
                     "SELECT (SELECT count(*) FROM registrations WHERE score > $1) + "
                     "(SELECT count(*) FROM registrations WHERE score = $1 AND id < $2) + 1");
  connection.prepare(rankOfScore, "SELECT count(*) + 1 FROM registrations WHERE score >= $1");
  connection.prepare(rankingPage,
                     "SELECT row_number() OVER (ORDER BY score DESC, id), id, name, score, "
                     "registered_at FROM registrations ORDER BY score DESC, id OFFSET $1 LIMIT $2");
  connection.prepare(registrationCount, "SELECT count(*) FROM registrations");
  connection.prepare(ping, "SELECT 1");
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

Registration PostgresStore::registerScore(const std::string& name, std::uint32_t score,
                                          std::int64_t registeredAt) {
  return withConnection([&](pqxx::connection& connection) {
    const std::int64_t wideScore = score;
    pqxx::work transaction(connection);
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
    registration.entry.rank =
        transaction.exec_prepared1(rankOfRegistration, wideScore, registration.entry.id)[0]
            .as<std::int64_t>();
    transaction.commit();
    return registration;
  });
}

// A read is one statement, so it runs on its own (autocommit) and costs one
// round trip rather than three with BEGIN and COMMIT.
std::int64_t PostgresStore::rankFor(std::uint32_t score) {
  return withConnection([&](pqxx::connection& connection) {
    pqxx::nontransaction transaction(connection);
    return transaction.exec_prepared1(rankOfScore, static_cast<std::int64_t>(score))[0]
        .as<std::int64_t>();
  });
}

std::vector<Entry> PostgresStore::page(std::int64_t offset, std::int64_t limit) {
  return withConnection([&](pqxx::connection& connection) {
    pqxx::nontransaction transaction(connection);
    std::vector<Entry> entries;
    for (const auto& row : transaction.exec_prepared(rankingPage, offset, limit)) {
      Entry entry;
      entry.rank = row[0].as<std::int64_t>();
      entry.id = row[1].as<std::int64_t>();
      entry.name = row[2].as<std::string>();
      entry.score = static_cast<std::uint32_t>(row[3].as<std::int64_t>());
      entry.registeredAt = row[4].as<std::int64_t>();
      entries.push_back(std::move(entry));
    }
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
