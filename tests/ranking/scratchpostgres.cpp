/*
 * Runs PostgreSQL for the tests by calling the scratch-postgres script through the shell and
 * talking to the server with libpqxx. A ScratchPostgres owns one cluster folder, which its start
 * and stop calls all pass to the script. The free functions work on addresses instead: a fresh
 * database is created on the shared server, and SQL, triggers and polling then go to whichever
 * address the caller gives.
 */
#include "tests/ranking/scratchpostgres.h"

#include "tests/ranking/shellcommand.h"

#include <pqxx/pqxx>

#include <chrono>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <thread>

namespace RankingTests {

namespace {

const std::string scratchPostgres = RUKATO_SOURCE_DIR "/ranking/deploy/scratch-postgres";

std::string cluster(const std::filesystem::path& folder) {
  return shellQuoted((folder / "cluster").string());
}

// Digits only, so the database name needs no quoting in SQL; random because several test processes
// may share one server.
std::string randomSuffix() {
  std::random_device entropy;
  return std::to_string(entropy()) + std::to_string(entropy());
}

} // namespace

ScratchPostgres::ScratchPostgres() {
  folder = makeScratchFolder("rukato-postgres-");
  serverAddress = runCommand(scratchPostgres + " start " + cluster(folder));
}

ScratchPostgres::~ScratchPostgres() {
  try {
    stop("immediate");
  } catch (const std::exception&) {
    // A case may have left it stopped.
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void ScratchPostgres::stop(const std::string& mode) {
  runCommand(scratchPostgres + " stop " + cluster(folder) + " " + mode);
}

void ScratchPostgres::start() {
  // The printed address is dropped: serverAddress stays valid because the port is the same.
  runCommand(scratchPostgres + " start " + cluster(folder));
}

std::string sharedPostgresAddress() {
  if (const char* file = std::getenv("RUKATO_TEST_POSTGRESQL")) {
    std::ifstream in(file);
    std::string address;
    if (std::getline(in, address) && !address.empty()) {
      return address;
    }
    // A named file without an address is an error, not a reason to start a cluster of its own.
    throw std::runtime_error(std::string("no PostgreSQL address in ") + file);
  }
  static const auto own = std::make_unique<ScratchPostgres>();
  return own->address();
}

std::string freshPostgresDatabase() {
  const auto server = sharedPostgresAddress();
  const auto name = "rukato_test_" + randomSuffix();
  executeSql(server, "CREATE DATABASE " + name);
  // Swaps the database after the last slash: ".../postgres" becomes ".../rukato_test_123".
  return server.substr(0, server.rfind('/') + 1) + name;
}

void executeSql(const std::string& address, const std::string& sql) {
  pqxx::connection connection(address);
  // CREATE DATABASE is refused inside a transaction block, so statements run without one.
  pqxx::nontransaction transaction(connection);
  transaction.exec(sql);
}

void slowDownRegistrationsOfSlow(const std::string& address, double seconds) {
  // The trigger must return NEW, or PostgreSQL would skip the insert.
  executeSql(address, "CREATE FUNCTION sleep_for_slow() RETURNS trigger LANGUAGE plpgsql AS $$ "
                      "BEGIN IF NEW.name = 'slow' THEN PERFORM pg_sleep(" +
                          std::to_string(seconds) +
                          "); END IF; RETURN NEW; END $$; "
                          "CREATE TRIGGER slow_registrations BEFORE INSERT ON registrations "
                          "FOR EACH ROW EXECUTE FUNCTION sleep_for_slow()");
}

void waitForSleepingStatements(const std::string& address, int count) {
  pqxx::connection connection(address);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    // Ended on each round, as a connection allows one transaction at a time.
    pqxx::nontransaction transaction(connection);
    const auto sleeping =
        transaction
            .exec1("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                   "AND wait_event = 'PgSleep'")[0]
            .as<int>();
    if (sleeping >= count) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the slow statements never started");
}

} // namespace RankingTests
