// What a registration that was answered promises: the server is killed
// (SIGKILL, no chance to tidy up) at random moments while clients register,
// then started again on the same database; every registration that was
// answered with success is there, and the database passes SQLite's own
// integrity check. More clients than the server has threads for the store,
// so that registrations wait together and are committed in batches.
// Bounded: a few rounds of well under a second each.
#include "ranking/stores/store.h"
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;
using RankingTests::StoreEngine;

class DurabilityTest : public testing::TestWithParam<StoreEngine> {};

std::set<std::string> storedNames(const std::string& database) {
  const std::unique_ptr<Ranking::Store> store = Ranking::openStore(database);
  std::set<std::string> names;
  for (std::int64_t offset = 0;; offset += 1000) {
    const std::vector<Ranking::Entry> page = store->page(offset, 1000);
    for (const Ranking::Entry& entry : page) {
      names.insert(entry.name);
    }
    if (page.size() < 1000) {
      return names;
    }
  }
}

TEST_P(DurabilityTest, EveryAnsweredRegistrationSurvivesSigkill) {
  ScratchDirectory scratch;
  const std::string database = GetParam().scratchAddress(scratch.path);
  std::mt19937 random(std::random_device{}());
  std::set<std::string> answered;
  constexpr int rounds = 6;
  constexpr int clients = 12;
  for (int round = 0; round < rounds; ++round) {
    RankingTests::RankingServerProcess server(
        scratch.path / ("server-" + std::to_string(round) + ".log"),
        {"--database", database, "--rate-limit", "0", "--threads", "8"});
    ASSERT_TRUE(server.started()) << server.log();
    std::mutex answeredGuard;
    std::atomic<bool> killed{false};
    std::vector<std::thread> workers;
    for (int client = 0; client < clients; ++client) {
      workers.emplace_back([&, client] {
        for (int i = 0; !killed && i < 2000; ++i) {
          const std::string name =
              "r" + std::to_string(round) + "c" + std::to_string(client) + "n" + std::to_string(i);
          const RankingTests::Reply reply = RankingTests::postForm(
              server.port(), RankingTests::registrationFields(static_cast<std::uint32_t>(i), name));
          if (reply.status == 200) {
            std::lock_guard lock(answeredGuard);
            answered.insert(name);
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
    server.signal(SIGKILL);
    ASSERT_TRUE(server.wait(5s));
    killed = true;
    for (std::thread& worker : workers) {
      worker.join();
    }
  }
  ASSERT_GT(answered.size(), 0u);
  const std::set<std::string> stored = storedNames(database);
  std::vector<std::string> lost;
  std::set_difference(answered.begin(), answered.end(), stored.begin(), stored.end(),
                      std::back_inserter(lost));
  EXPECT_TRUE(lost.empty()) << lost.size() << " answered registrations lost, the first "
                            << lost.front();
  // A registration may be stored and its answer lost with the server; never the other way.
  EXPECT_GE(stored.size(), answered.size());
  if (database.starts_with("sqlite:")) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(database.substr(7).c_str(), &handle), SQLITE_OK);
    std::string integrity;
    sqlite3_exec(
        handle, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
          *static_cast<std::string*>(out) += values[0] != nullptr ? values[0] : "";
          return 0;
        },
        &integrity, nullptr);
    sqlite3_close(handle);
    EXPECT_EQ(integrity, "ok");
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, DurabilityTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

} // namespace
