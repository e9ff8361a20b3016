// What only the PostgreSQL store has, against a real PostgreSQL: its address
// parameters, several server instances sharing one database, and the faults
// of a database on the network (gone, slow, every connection busy). The
// storage cases both engines share are in rankingstore_test.cpp.
#include "ranking/stores/migrations.h"
#include "ranking/stores/postgresstore.h"
#include "tests/ranking/scratchpostgres.h"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <atomic>
#include <chrono>
#include <future>
#include <set>
#include <thread>

namespace {

using Ranking::PostgresStore;
using Ranking::StoreUnavailable;
using RankingTests::executeSql;
using RankingTests::ScratchPostgres;
using namespace std::chrono_literals;

// Drives PostgresStore through its address, its calls and direct SQL. The address test needs no
// database; the fixture's tests each ask for one and create contention or slowness in it; the
// fault tests run a scratch server that they stop and, in one case, start again. The helper here
// reads one number over a connection of its own, so it sees only what the stores have committed.
std::int64_t scalar(const std::string& address, const std::string& sql) {
  pqxx::connection connection(address);
  pqxx::read_transaction transaction(connection);
  return transaction.exec1(sql)[0].as<std::int64_t>();
}

TEST(PostgresAddressTest, TakesOutItsOwnParametersAndKeepsLibpqs) {
  // Each row gives the address, then what is left of it for libpq and the settings taken out. A
  // connect_timeout of 2 is added only where none is given, so the 9 of the last row stays. The
  // first row shows the defaults: 8 connections, 1000 ms of waiting, 2000 ms a statement.
  const struct {
    std::string address;
    std::string connection;
    std::size_t poolSize;
    long poolWaitMs;
    long statementTimeoutMs;
  } cases[] = {
      {"postgresql://db/ranking", "postgresql://db/ranking?connect_timeout=2", 8, 1000, 2000},
      {"postgresql://u@db:5433/r?pool_size=3&sslmode=require&pool_wait_ms=0",
       "postgresql://u@db:5433/r?sslmode=require&connect_timeout=2", 3, 0, 2000},
      {"postgresql://db/r?connect_timeout=9&statement_timeout_ms=150",
       "postgresql://db/r?connect_timeout=9", 8, 1000, 150},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const auto parsed = Ranking::parsePostgresAddress(c.address);
    EXPECT_EQ(parsed.connection, c.connection);
    EXPECT_EQ(parsed.settings.poolSize, c.poolSize);
    EXPECT_EQ(parsed.settings.poolWait.count(), c.poolWaitMs);
    EXPECT_EQ(parsed.settings.statementTimeout.count(), c.statementTimeoutMs);
  }
  // Zero, empty, negative, trailing letters and a number too large for 64 bits. The expected type
  // is invalid_argument, so the value must be refused before a failed connection could answer with
  // StoreUnavailable instead.
  for (const auto* bad : {"postgresql://db/r?pool_size=0", "postgresql://db/r?pool_size=",
                          "postgresql://db/r?pool_wait_ms=-1", "postgresql://db/r?pool_size=2x",
                          "postgresql://db/r?statement_timeout_ms=99999999999999999999"}) {
    EXPECT_THROW(Ranking::openStore(bad), std::invalid_argument) << bad;
  }
}

class PostgresStoreTest : public testing::Test {
protected:
  // GoogleTest builds a new fixture object for each test, so this call runs once a test.
  const std::string database = RankingTests::freshPostgresDatabase();
};

TEST_F(PostgresStoreTest, ARegistrationIsStoredOnceAcrossInstances) {
  PostgresStore first(database);
  PostgresStore second(database);
  std::atomic<int> added = 0;
  std::vector<std::thread> clients;
  for (int i = 0; i < 8; ++i) {
    clients.emplace_back([&, i] {
      // Even clients use one store and odd ones the other, so the duplicates meet in the database
      // and not just inside one instance.
      auto& store = i % 2 == 0 ? first : second;
      const auto registration = store.registerScore("eve", 1234, 2000 + i);
      added += registration.added ? 1 : 0;
      EXPECT_EQ(registration.entry.rank, 1);
    });
  }
  for (auto& client : clients) {
    client.join();
  }
  EXPECT_EQ(added, 1);
  EXPECT_EQ(second.count(), 1);
  const auto again = first.registerScore("eve", 1234, 9999);
  EXPECT_FALSE(again.added);
  // The clients passed 2000 to 2007, and any of them may have won; 9999 here would mean that the
  // repeat overwrote the time.
  EXPECT_LT(again.entry.registeredAt, 2008) << "the first registration's time is kept";
}

// A verifier of another instance in the middle of its claim holds the
// oldest replay's row: a claim now takes the next one, without waiting.
TEST_F(PostgresStoreTest, AClaimPassesOverTheReplayAnotherInstanceIsClaiming) {
  PostgresStore store(database);
  for (const char* token : {"older", "newer"}) {
    ASSERT_TRUE(store.keepReplay(token, token, token, 100, 10));
    // Wrapping the literal in a std::string compares the text; two const char pointers would
    // compare addresses.
    ASSERT_EQ(store.queueReplay(token, token, 1, token == std::string("older") ? 100 : 200, 10),
              Ranking::QueueOutcome::queued);
  }
  pqxx::connection other(Ranking::parsePostgresAddress(database).connection);
  pqxx::work claiming(other);
  // The row lock lasts as long as this open transaction, which ends with the test. A claim that
  // waited for it could not succeed.
  claiming.exec("SELECT token FROM replays WHERE token = 'older' FOR UPDATE");
  const std::optional<Ranking::ReplayClaim> claim = store.claimReplay(300, 90);
  ASSERT_TRUE(claim);
  EXPECT_EQ(claim->token, "newer");
}

TEST_F(PostgresStoreTest, InstancesStartingTogetherMigrateOnce) {
  std::vector<std::future<void>> starting;
  for (int i = 0; i < 4; ++i) {
    starting.push_back(std::async(std::launch::async, [&] { PostgresStore{database}; }));
  }
  for (auto& instance : starting) {
    // get() rethrows what a constructor threw in its thread, so a failed start fails the test.
    instance.get();
  }
  const auto migrations = Ranking::migrationsFor("postgresql");
  EXPECT_EQ(scalar(database, "SELECT count(*) FROM schema_version"),
            static_cast<std::int64_t>(migrations.size()));
  EXPECT_EQ(scalar(database, "SELECT max(version) FROM schema_version"), migrations.back().version);
}

TEST_F(PostgresStoreTest, ADatabaseWithANewerSchemaIsRefused) {
  // The braces are needed: with parentheses this statement would declare a variable named database
  // instead of opening a store.
  PostgresStore{database};
  executeSql(database, "INSERT INTO schema_version (version, applied_at) VALUES (9999, 0)");
  try {
    PostgresStore{database};
    FAIL() << "opened a schema it does not know";
  } catch (const std::runtime_error& refusal) {
    // runtime_error is a broad type, so the text shows that the schema's version was the reason.
    EXPECT_NE(std::string(refusal.what()).find("newer than this server knows"), std::string::npos)
        << refusal.what();
  }
}

TEST_F(PostgresStoreTest, ASlowStatementTimesOutAndStoresNothing) {
  // Appending "?" works only while the fixture's address has no parameters of its own.
  PostgresStore store(database + "?statement_timeout_ms=200");
  RankingTests::slowDownRegistrationsOfSlow(database, 30);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_THROW(store.registerScore("slow", 5, 1), StoreUnavailable);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "the statement was not cancelled";
  EXPECT_EQ(store.count(), 0);
  EXPECT_TRUE(store.registerScore("quick", 5, 2).added) << "the connection is usable again";
}

TEST_F(PostgresStoreTest, AnExhaustedPoolAnswersUnavailableAfterItsWait) {
  PostgresStore store(database + "?pool_size=2&pool_wait_ms=100");
  RankingTests::slowDownRegistrationsOfSlow(database, 1.5);
  std::vector<std::future<Ranking::Registration>> holding;
  for (int i = 0; i < 2; ++i) {
    holding.push_back(std::async(std::launch::async, [&store, i] {
      // The scores 0 and 1 make these two different registrations; with one score the second would
      // be a duplicate and its added false.
      return store.registerScore("slow", static_cast<std::uint32_t>(i), 1);
    }));
  }
  // Until both statements are running in the database, a connection could still be free and
  // count() would succeed.
  RankingTests::waitForSleepingStatements(database, 2);
  EXPECT_THROW(store.count(), StoreUnavailable);
  EXPECT_FALSE(store.healthy());
  for (auto& registration : holding) {
    EXPECT_TRUE(registration.get().added) << "the held connections finish their work";
  }
  EXPECT_EQ(store.count(), 2) << "freed connections serve again";
}

TEST(PostgresStoreFaultTest, UnreachableAtStartIsUnavailable) {
  ScratchPostgres postgres;
  postgres.stop();
  EXPECT_THROW(PostgresStore{postgres.address()}, StoreUnavailable);
}

TEST(PostgresStoreFaultTest, ReconnectsWhenTheDatabaseIsBack) {
  ScratchPostgres postgres;
  PostgresStore store(postgres.address());
  // Registrations from several threads while the database goes away and
  // comes back: each one answered as stored must be there, once.
  std::atomic<bool> running = true;
  std::atomic<int> unavailable = 0;
  std::mutex mutex;
  std::set<std::string> answeredStored;
  std::vector<std::thread> clients;
  for (int client = 0; client < 4; ++client) {
    clients.emplace_back([&, client] {
      for (int i = 0; running; ++i) {
        // Names such as "2-17" are unique to a client and a turn, so no registration is a
        // duplicate of another.
        auto name = std::to_string(client);
        name += '-';
        name += std::to_string(i);
        try {
          if (store.registerScore(name, static_cast<std::uint32_t>(i), i).added) {
            std::lock_guard lock(mutex);
            // Noted only after the store has answered. A StoreUnavailable leaves open whether the
            // row was committed, which is why more names may be stored than answered at the end.
            answeredStored.insert(name);
          }
        } catch (const StoreUnavailable&) {
          ++unavailable;
          std::this_thread::sleep_for(5ms);
        }
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  postgres.stop();
  EXPECT_FALSE(store.healthy());
  std::this_thread::sleep_for(200ms);
  postgres.start();
  std::this_thread::sleep_for(300ms);
  running = false;
  // Joining first lets answeredStored be read below without the mutex.
  for (auto& client : clients) {
    client.join();
  }
  EXPECT_GT(unavailable, 0) << "the load met the database gone";
  EXPECT_TRUE(store.healthy());

  std::set<std::string> stored;
  // The limit must exceed the rows the load can write, or names beyond it would be reported
  // missing.
  for (const auto& entry : store.page(0, 1000000)) {
    EXPECT_TRUE(stored.insert(entry.name).second) << entry.name << " is stored twice";
  }
  for (const auto& name : answeredStored) {
    EXPECT_TRUE(stored.count(name)) << name << " was answered as stored but is missing";
  }
  EXPECT_GE(stored.size(), answeredStored.size());
}

} // namespace
