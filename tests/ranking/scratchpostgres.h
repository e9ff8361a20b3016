// PostgreSQL for the ranking's tests, through ranking/deploy/scratch-postgres:
// a cluster of a test's own in a scratch folder (for the cases that stop it),
// the cluster the storage cases share, and a fresh database per case.
// Linking it also names libpqxx's own leak to LeakSanitizer (see the source).
#pragma once

#include <filesystem>
#include <string>

namespace RankingTests {

// A private cluster, started by the constructor and stopped and removed by
// the destructor.
class ScratchPostgres {
public:
  ScratchPostgres();
  ScratchPostgres(const ScratchPostgres&) = delete;
  ScratchPostgres& operator=(const ScratchPostgres&) = delete;
  ~ScratchPostgres();

  // The address of its "postgres" database.
  const std::string& address() const { return serverAddress; }
  // MODE is pg_ctl's: "fast" or "immediate" (as after a crash).
  void stop(const std::string& mode = "fast");
  // Again on the same port, so clients can find it.
  void start();

private:
  std::filesystem::path folder;
  std::string serverAddress;
};

// The address of the cluster the storage cases share: the one CTest's fixture
// started (the file RUKATO_TEST_POSTGRESQL names holds its address), or else
// one this process starts on first use and stops at exit.
std::string sharedPostgresAddress();

// The address of a new empty database on the shared cluster, for one case.
// It is not dropped: the cluster goes with all its databases at the end.
std::string freshPostgresDatabase();

// Runs SQL on the database at ADDRESS outside any store: what a test sets up
// behind the store's back.
void executeSql(const std::string& address, const std::string& sql);

// Makes every registration of the name "slow" take SECONDS inside the
// database at ADDRESS, as a slow disk or a lock held elsewhere would.
void slowDownRegistrationsOfSlow(const std::string& address, double seconds);

// Waits (up to 10 s) until COUNT statements sleep in the database at ADDRESS:
// until the slow registrations really hold their connections.
void waitForSleepingStatements(const std::string& address, int count);

} // namespace RankingTests
