// The ranking as deployed for more than one machine, with real processes: a
// private PostgreSQL, rukato-ranking instances sharing it and HAProxy in
// front (ranking/deploy/deployment). The database goes away under load, an
// instance is killed, the pool runs dry, a statement hangs: every answer is
// still a true one, and nothing is lost or stored twice.
#include "tests/ranking/rankingserverprocess.h"
#include "tests/ranking/scratchdeployment.h"
#include "tests/ranking/scratchpostgres.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <pqxx/pqxx>

#include <atomic>
#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using RankingTests::Reply;
using RankingTests::ScratchDeployment;

// Looked for in the body of a 503 as well as its status, so a 503 that carries some other page
// fails the case.
constexpr auto unavailablePage = "The ranking is resting";

// A name of its own for each registration of a load: "c3n17".
std::string numberedName(char prefix, int client, int i) {
  // The "n" keeps the two numbers apart: client 1 at 23 is "c1n23" and client 12 at 3 is "c12n3",
  // where without it both would be "c123".
  return prefix + std::to_string(client) + "n" + std::to_string(i);
}

Reply registerScore(unsigned short port, const std::string& name, std::uint32_t score) {
  return RankingTests::postForm(port, RankingTests::registrationFields(score, name));
}

// The status alone is not enough: a repeated registration is also answered with 200, but with
// other words. True here means that this very request added the entry.
bool stored(const Reply& answer) {
  return answer.status == 200 && answer.body.find("Registered: ") != std::string::npos;
}

// How many times each name is in the database.
std::map<std::string, int> namesInDatabase(const std::string& address) {
  // Reads the table straight from the database, past the proxy and the instances, so what is
  // counted is what was stored and not what a server answers.
  pqxx::connection connection(address);
  pqxx::read_transaction transaction(connection);
  std::map<std::string, int> names;
  // A name that was not stored has no row at all, so callers look for it with find and do not
  // expect a zero.
  for (const auto& row :
       transaction.exec("SELECT name, count(*) FROM registrations GROUP BY name")) {
    names[row[0].as<std::string>()] = row[1].as<int>();
  }
  return names;
}

// Clients registering names of their own, one after another, through PORT
// until stopped; what each answer was is kept.
class RegistrationLoad {
public:
  RegistrationLoad(unsigned short port, int clients) {
    for (int client = 0; client < clients; ++client) {
      // PORT and the client number are copied because both are gone when the constructor returns;
      // the rest is reached through this, so the load must outlive its threads, which stop() sees
      // to.
      threads.emplace_back([this, port, client] {
        // The flag is looked at between requests only, so a request under way when the load stops
        // is still finished and its answer kept.
        for (int i = 0; running; ++i) {
          const auto name = numberedName('c', client, i);
          // Taken before the request goes out: the cases sort answers by when they were asked for,
          // so a request that straddles a fault counts as sent before its end.
          const auto sent = std::chrono::steady_clock::now();
          // The number is the score too, so "c3n17" registers 17 and the score can be read back
          // from the name for a retry.
          const auto answer = registerScore(port, name, static_cast<std::uint32_t>(i));
          // Locked only once the answer is in, so the clients wait for the network side by side
          // and not one after another.
          std::lock_guard lock(mutex);
          answers.emplace_back(name, answer, sent);
        }
      });
    }
  }
  // A failed ASSERT leaves a case early, and destroying a thread that was not joined would end the
  // whole test process.
  ~RegistrationLoad() { stop(); }

  // May be called again, since a joined thread is no longer joinable. Once it returns no client
  // touches the answers, which is why the cases read them without the mutex.
  void stop() {
    running = false;
    for (auto& thread : threads) {
      if (thread.joinable()) {
        thread.join();
      }
    }
  }

  struct Answered {
    Answered(std::string name, Reply answer, std::chrono::steady_clock::time_point sent)
        : name(std::move(name)), answer(std::move(answer)), sent(sent) {}
    std::string name;
    Reply answer;
    std::chrono::steady_clock::time_point sent;
  };
  // In the order the answers arrived, with the clients mixed. To be read after stop() only.
  std::vector<Answered> answers;

private:
  std::atomic<bool> running = true;
  std::mutex mutex;
  std::vector<std::thread> threads;
};

TEST(DeploymentFaultTest, TheDatabaseGoneUnderLoadCostsNoRegistration) {
  ScratchDeployment deployment(3);
  RegistrationLoad load(deployment.proxyPort(), 4);
  std::this_thread::sleep_for(400ms);
  deployment.stopDatabase();
  std::this_thread::sleep_for(500ms);
  deployment.startDatabase();
  const auto back = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(1500ms);
  load.stop();

  int unavailable = 0;
  int storedAfterwards = 0;
  std::set<std::string> answeredStored;
  for (const auto& answered : load.answers) {
    if (stored(answered.answer)) {
      answeredStored.insert(answered.name);
      // The instances get half a second to reconnect. The load runs for 1.5 seconds after the
      // database is back, which leaves about one second in which a stored answer counts.
      storedAfterwards += answered.sent > back + 500ms ? 1 : 0;
    } else {
      ASSERT_EQ(answered.answer.status, 503) << answered.answer.body;
      EXPECT_NE(answered.answer.body.find(unavailablePage), std::string::npos)
          << answered.answer.body;
      ++unavailable;
    }
  }
  // Without these two checks the case would also pass if the database had not really gone, or if
  // no instance had come back to it.
  EXPECT_GT(unavailable, 0) << "the load never met the database gone";
  EXPECT_GT(storedAfterwards, 0) << "the instances did not reconnect";
  const auto names = namesInDatabase(deployment.databaseAddress());
  // Checked in this direction only: a registration may be stored and its answer lost, so a name in
  // the database that nobody was told of is no error.
  for (const auto& name : answeredStored) {
    const auto found = names.find(name);
    ASSERT_NE(found, names.end()) << name << " was answered as stored but is missing";
    EXPECT_EQ(found->second, 1) << name;
  }
}

TEST(DeploymentFaultTest, AnInstanceKilledLeavesTheOthersServing) {
  ScratchDeployment deployment(3);
  const auto port = deployment.proxyPort();
  RegistrationLoad load(port, 3);
  std::this_thread::sleep_for(300ms);
  deployment.killInstance(2);
  // The proxy's check takes a killed instance out within a second.
  std::this_thread::sleep_for(1500ms);
  // From here on the killed instance should be out of the proxy's rotation, so a failure is
  // accepted only for requests sent earlier.
  const auto settled = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(500ms);
  load.stop();

  // A client that got no answer or a failure tries again until it has one.
  std::set<std::string> retried;
  for (const auto& answered : load.answers) {
    if (stored(answered.answer)) {
      continue;
    }
    EXPECT_LT(answered.sent, settled) << "status " << answered.answer.status << " after the kill";
    // In "c1n42" the first 'n' is at index 2, so the text from index 3 gives 42. A retry needs the
    // same score, as name and score together make it the same registration.
    const auto score =
        static_cast<std::uint32_t>(std::stoul(answered.name.substr(answered.name.find('n') + 1)));
    Reply again;
    // The status is compared rather than stored(): if the first try was stored but its answer
    // lost, the retry is told that the name was already registered, also with 200.
    for (int attempt = 0; attempt < 5 && again.status != 200; ++attempt) {
      again = registerScore(port, answered.name, score);
    }
    EXPECT_EQ(again.status, 200) << again.body;
    retried.insert(answered.name);
  }
  // And one that did get its answer, but retries all the same.
  const auto& first = load.answers.front();
  // Each client waits for an answer before it sends the next, so the first answer of all belongs
  // to some client's number 0, and score 0 repeats it exactly.
  EXPECT_EQ(registerScore(port, first.name, 0).status, 200);

  // Every failed name has been retried by now, so all names of the load must be there, and once
  // each despite the retries.
  const auto names = namesInDatabase(deployment.databaseAddress());
  for (const auto& answered : load.answers) {
    const auto found = names.find(answered.name);
    ASSERT_NE(found, names.end()) << answered.name << " is missing";
    EXPECT_EQ(found->second, 1) << answered.name;
  }
  EXPECT_EQ(RankingTests::request(port, "GET", "/").status, 200);
}

TEST(DeploymentFaultTest, AnExhaustedPoolAnswers503AfterItsWait) {
  // One connection in the pool and a wait of 200 ms for it. The case talks to the instance itself,
  // not through the proxy.
  ScratchDeployment deployment(1, "pool_size=1&pool_wait_ms=200");
  const auto port = deployment.instancePort(1);
  RankingTests::slowDownRegistrationsOfSlow(deployment.databaseAddress(), 1.5);
  auto holding = std::async(std::launch::async, [port] { return registerScore(port, "slow", 1); });
  // The others may be sent only once the database shows the slow statement running; otherwise one
  // of them could take the connection first.
  RankingTests::waitForSleepingStatements(deployment.databaseAddress(), 1);
  std::vector<std::future<Reply>> waiting;
  for (int i = 0; i < 3; ++i) {
    waiting.push_back(std::async(
        std::launch::async, [port, i] { return registerScore(port, numberedName('w', i, 0), 1); }));
  }
  for (auto& answer : waiting) {
    const auto got = answer.get();
    EXPECT_EQ(got.status, 503) << "waited for the held connection: " << got.body;
    EXPECT_NE(got.body.find(unavailablePage), std::string::npos);
  }
  EXPECT_TRUE(stored(holding.get()));
  EXPECT_TRUE(stored(registerScore(port, "after", 1)));
  const auto names = namesInDatabase(deployment.databaseAddress());
  // Compared whole, so a registration that was answered with 503 but stored after all would show
  // as an extra name.
  EXPECT_EQ(names, (std::map<std::string, int>{{"slow", 1}, {"after", 1}}));
}

TEST(DeploymentFaultTest, AStatementThatHangsTimesOutCleanly) {
  ScratchDeployment deployment(1, "statement_timeout_ms=300");
  const auto port = deployment.instancePort(1);
  // The statement would sleep for 30 seconds, a hundred times the 300 ms it is allowed.
  RankingTests::slowDownRegistrationsOfSlow(deployment.databaseAddress(), 30);
  const auto answer = registerScore(port, "slow", 5);
  EXPECT_EQ(answer.status, 503);
  EXPECT_NE(answer.body.find(unavailablePage), std::string::npos) << answer.body;
  EXPECT_TRUE(stored(registerScore(port, "quick", 5)));
  EXPECT_EQ(namesInDatabase(deployment.databaseAddress()),
            (std::map<std::string, int>{{"quick", 1}}));
}

TEST(DeploymentTest, EachInstanceCountsTheRateLimitOnItsOwn) {
  // Two registrations a minute from one client, on three instances in turn:
  // six get through, the rest are refused by the instance they reach.
  ScratchDeployment deployment(3, "", 2);
  std::map<int, int> statuses;
  for (int i = 0; i < 12; ++i) {
    ++statuses[registerScore(deployment.proxyPort(), numberedName('r', 0, i), 1).status];
  }
  // Twelve requests in turn give each instance four: two stored and two refused, so 3 x 2 = 6 of
  // each. A limit shared by the instances would let only two through.
  EXPECT_EQ(statuses, (std::map<int, int>{{200, 6}, {429, 6}}));
  EXPECT_EQ(namesInDatabase(deployment.databaseAddress()).size(), 6u);
}

TEST(DeploymentFaultTest, AnInstanceWhoseDatabaseIsGoneRefusesToStart) {
  RankingTests::ScratchPostgres postgres;
  postgres.stop();
  ScratchDirectory scratch;
  RankingTests::RankingServerProcess server(scratch.path / "server.log",
                                            {"--database", postgres.address()});
  EXPECT_FALSE(server.started());
  const auto status = server.wait(10s);
  ASSERT_TRUE(status.has_value());
  // WEXITSTATUS means something only after a normal exit, so a server ended by a signal fails here
  // instead of passing for status 1.
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << server.log();
  EXPECT_NE(server.log().find("the database cannot be reached"), std::string::npos) << server.log();
}

} // namespace
