// Registrations committed together: the queue that groups the callers
// waiting while a batch is written (with a writer of the test's own that
// holds its first batch until the others wait), and each engine's batch in
// one transaction: a registration the database refuses must leave the
// others of its batch, their counts and their answers as they would be
// alone; duplicates inside the batch are stored once; every rank answered
// is the one the ranking shows once the batch is in.
#include "ranking/stores/groupcommit.h"
#include "ranking/stores/postgresstore.h"
#include "ranking/stores/sqlitestore.h"
#include "tests/ranking/scratchpostgres.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <pqxx/pqxx>
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Ranking::GroupCommit;
using Ranking::Registration;
using Ranking::RegistrationOutcome;
using Ranking::RegistrationRequest;
using RankingTests::StoreEngine;

// A writer that records its batches, refuses the name "refused" alone,
// fails a whole batch holding "fail all", and holds its first batch until
// released.
class RecordingWriter {
public:
  std::vector<RegistrationOutcome> write(std::span<const RegistrationRequest> requests) {
    std::unique_lock lock(guard);
    std::vector<std::string> names;
    for (const RegistrationRequest& request : requests) {
      names.push_back(request.name);
    }
    batches.push_back(names);
    changed.notify_all();
    if (batches.size() == 1) {
      changed.wait(lock, [this] { return released; });
    }
    if (std::find(names.begin(), names.end(), "fail all") != names.end()) {
      throw Ranking::StoreUnavailable("the batch failed");
    }
    std::vector<RegistrationOutcome> outcomes;
    for (const RegistrationRequest& request : requests) {
      if (request.name == "refused") {
        outcomes.emplace_back(std::make_exception_ptr(std::runtime_error("refused")));
      } else {
        Registration registration;
        registration.added = true;
        registration.entry.name = request.name;
        registration.entry.score = request.score;
        outcomes.emplace_back(registration);
      }
    }
    return outcomes;
  }

  void waitForFirstBatch() {
    std::unique_lock lock(guard);
    changed.wait(lock, [this] { return !batches.empty(); });
  }
  void release() {
    std::lock_guard lock(guard);
    released = true;
    changed.notify_all();
  }
  std::vector<std::vector<std::string>> recorded() {
    std::lock_guard lock(guard);
    return batches;
  }

private:
  std::mutex guard;
  std::condition_variable changed;
  std::vector<std::vector<std::string>> batches;
  bool released = false;
};

// What a caller of submit got: the name it was answered with, or "thrown".
std::string answerOf(GroupCommit& commit, const std::string& name) {
  try {
    return commit.submit({name, 7, 0}).entry.name;
  } catch (const std::exception&) {
    return "thrown";
  }
}

struct QueueCase {
  std::string label;
  std::size_t maxBatch;
  // Submitted while the first batch ("first") is held.
  std::vector<std::string> waiting;
  // The batches after the first, by size.
  std::vector<std::size_t> laterBatchSizes;

  friend void PrintTo(const QueueCase& queueCase, std::ostream* out) { *out << queueCase.label; }
};

class GroupCommitTest : public testing::TestWithParam<QueueCase> {};

TEST_P(GroupCommitTest, CallersWaitingTogetherShareABatchAndGetTheirOwnAnswers) {
  const QueueCase& queueCase = GetParam();
  RecordingWriter writer;
  GroupCommit commit(
      [&writer](std::span<const RegistrationRequest> requests) { return writer.write(requests); },
      queueCase.maxBatch);
  auto first = std::async(std::launch::async, [&] { return answerOf(commit, "first"); });
  writer.waitForFirstBatch();
  std::vector<std::future<std::string>> answers;
  for (const std::string& name : queueCase.waiting) {
    answers.push_back(
        std::async(std::launch::async, [&commit, name] { return answerOf(commit, name); }));
  }
  while (commit.waitingCount() < queueCase.waiting.size()) {
    std::this_thread::yield();
  }
  writer.release();

  EXPECT_EQ(first.get(), "first");
  const bool batchFails = std::find(queueCase.waiting.begin(), queueCase.waiting.end(),
                                    "fail all") != queueCase.waiting.end();
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const std::string& name = queueCase.waiting[i];
    const bool refused = name == "refused" || batchFails;
    EXPECT_EQ(answers[i].get(), refused ? "thrown" : name) << "the caller of " << name;
  }
  const auto batches = writer.recorded();
  ASSERT_EQ(batches.size(), 1 + queueCase.laterBatchSizes.size());
  EXPECT_EQ(batches[0], std::vector<std::string>{"first"});
  std::vector<std::string> written;
  for (std::size_t i = 1; i < batches.size(); ++i) {
    EXPECT_EQ(batches[i].size(), queueCase.laterBatchSizes[i - 1]) << "batch " << i;
    written.insert(written.end(), batches[i].begin(), batches[i].end());
  }
  std::vector<std::string> submitted = queueCase.waiting;
  std::sort(submitted.begin(), submitted.end());
  std::sort(written.begin(), written.end());
  EXPECT_EQ(written, submitted) << "each waiting registration written once";
}

INSTANTIATE_TEST_SUITE_P(
    Queues, GroupCommitTest,
    testing::Values(QueueCase{"AllInOneBatch", 256, {"a", "b", "c", "d", "e", "f"}, {6}},
                    QueueCase{"OneRefusedAmongOthers", 256, {"a", "refused", "b", "c"}, {4}},
                    QueueCase{"TheBatchFailsAsAWhole", 256, {"a", "fail all", "b"}, {3}},
                    QueueCase{"NoLargerThanItsLimit", 2, {"a", "b", "c", "d", "e"}, {2, 2, 1}}),
    [](const testing::TestParamInfo<QueueCase>& info) { return info.param.label; });

TEST(GroupCommitWaitTest, ACallerNotTakenIntoABatchInTimeIsRefusedAndNeverWritten) {
  RecordingWriter writer;
  GroupCommit commit(
      [&writer](std::span<const RegistrationRequest> requests) { return writer.write(requests); },
      GroupCommit::defaultMaxBatch, std::chrono::milliseconds(50));
  auto first = std::async(std::launch::async, [&] { return answerOf(commit, "first"); });
  writer.waitForFirstBatch();
  EXPECT_EQ(answerOf(commit, "late"), "thrown");
  EXPECT_EQ(commit.waitingCount(), 0u);
  writer.release();
  EXPECT_EQ(first.get(), "first");
  EXPECT_EQ(answerOf(commit, "next"), "next");
  EXPECT_EQ(writer.recorded(), (std::vector<std::vector<std::string>>{{"first"}, {"next"}}));
}

// The store itself, through its batch, on each engine.
std::vector<RegistrationOutcome> registerBatch(Ranking::Store& store,
                                               const std::vector<RegistrationRequest>& requests) {
  if (auto* sqlite = dynamic_cast<Ranking::SqliteStore*>(&store)) {
    return sqlite->registerBatch(requests);
  }
  return dynamic_cast<Ranking::PostgresStore&>(store).registerBatch(requests);
}

// A rule of the database's own that refuses the name "refused", as a
// constraint of a later schema or a full disk for one row would.
void refuseTheNameRefused(const std::string& address) {
  if (!address.starts_with("sqlite:")) {
    RankingTests::executeSql(address, R"(
      CREATE FUNCTION refuse_name() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF NEW.name = 'refused' THEN RAISE EXCEPTION 'refused by the test'; END IF;
        RETURN NEW;
      END $$;
      CREATE TRIGGER refuse_name AFTER INSERT ON registrations
      FOR EACH ROW EXECUTE FUNCTION refuse_name();)");
    return;
  }
  sqlite3* database = nullptr;
  ASSERT_EQ(sqlite3_open(address.substr(7).c_str(), &database), SQLITE_OK);
  const int code = sqlite3_exec(
      database,
      "CREATE TRIGGER refuse_name AFTER INSERT ON registrations "
      "WHEN NEW.name = 'refused' BEGIN SELECT RAISE(ABORT, 'refused by the test'); END",
      nullptr, nullptr, nullptr);
  sqlite3_close(database);
  ASSERT_EQ(code, SQLITE_OK);
}

std::string failureOf(const RegistrationOutcome& outcome) {
  try {
    std::rethrow_exception(std::get<std::exception_ptr>(outcome));
  } catch (const std::exception& failure) {
    return failure.what();
  }
}

struct Expected {
  std::string name;
  std::uint32_t score;
  // 0 for a registration refused alone.
  std::int64_t rank;
  bool added;
};

struct BatchCase {
  std::string label;
  // Stored one by one before the batch.
  std::vector<RegistrationRequest> before;
  std::vector<RegistrationRequest> batch;
  std::vector<Expected> answers;
  // The whole ranking afterwards, best first.
  std::vector<std::string> ranking;

  friend void PrintTo(const BatchCase& batchCase, std::ostream* out) { *out << batchCase.label; }
};

class StoreBatchTest : public testing::TestWithParam<std::tuple<StoreEngine, BatchCase>> {};

TEST_P(StoreBatchTest, KeepsExactlyTheGoodRegistrationsAndAnswersEach) {
  const auto& [engine, batchCase] = GetParam();
  ScratchDirectory scratch;
  const std::string address = engine.scratchAddress(scratch.path);
  const auto store = Ranking::openStore(address);
  refuseTheNameRefused(address);
  for (const RegistrationRequest& request : batchCase.before) {
    store->registerScore(request.name, request.score, request.registeredAt);
  }

  const std::vector<RegistrationOutcome> outcomes = registerBatch(*store, batchCase.batch);
  ASSERT_EQ(outcomes.size(), batchCase.answers.size());
  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    const Expected& expected = batchCase.answers[i];
    const auto* registration = std::get_if<Registration>(&outcomes[i]);
    if (expected.rank == 0) {
      EXPECT_EQ(registration, nullptr) << "answer " << i << " is a refusal";
      continue;
    }
    ASSERT_NE(registration, nullptr)
        << "answer " << i << " is a registration, not " << failureOf(outcomes[i]);
    EXPECT_EQ(registration->entry.name, expected.name) << "answer " << i;
    EXPECT_EQ(registration->entry.score, expected.score) << "answer " << i;
    EXPECT_EQ(registration->entry.rank, expected.rank) << "answer " << i;
    EXPECT_EQ(registration->added, expected.added) << "answer " << i;
  }

  std::vector<std::string> ranking;
  std::int64_t rank = 0;
  for (const Ranking::Entry& entry : store->page(0, 100)) {
    ranking.push_back(entry.name);
    EXPECT_EQ(entry.rank, ++rank);
  }
  EXPECT_EQ(ranking, batchCase.ranking);
  // The counts behind ranks and deeper pages hold the good ones only.
  const auto size = static_cast<std::int64_t>(batchCase.ranking.size());
  EXPECT_EQ(store->count(), size);
  EXPECT_EQ(store->rankFor(0), size + 1);
  if (size > 1) {
    ASSERT_EQ(store->page(size - 1, 10).size(), 1u);
    EXPECT_EQ(store->page(size - 1, 10).front().name, batchCase.ranking.back());
  }
  // A registration after the batch is counted after exactly the good ones.
  EXPECT_EQ(store->registerScore("after", 0, 9).entry.rank, size + 1);
}

const std::vector<BatchCase> batchCases{
    {"RefusedBetweenGoodOnes",
     {},
     {{"high", 500, 1}, {"refused", 400, 2}, {"low", 300, 3}},
     {{"high", 500, 1, true}, {"refused", 400, 0, false}, {"low", 300, 2, true}},
     {"high", "low"}},
    {"RefusedFirstAndLast",
     {{"stored", 450, 1}},
     {{"refused", 900, 2}, {"mid", 450, 3}, {"refused", 100, 4}},
     {{"refused", 900, 0, false}, {"mid", 450, 2, true}, {"refused", 100, 0, false}},
     {"stored", "mid"}},
    {"DuplicatesInsideAndBeforeTheBatch",
     {{"old", 700, 1}},
     {{"old", 700, 2}, {"new", 700, 3}, {"refused", 700, 4}, {"new", 700, 5}},
     {{"old", 700, 1, false},
      {"new", 700, 2, true},
      {"refused", 700, 0, false},
      {"new", 700, 2, false}},
     {"old", "new"}},
    {"EveryOneRefused", {}, {{"refused", 1, 1}, {"refused", 2, 2}}, {{}, {}}, {}},
    // Nothing refused: each rank as the ranking stands with the whole batch in.
    {"RanksOnceTheWholeBatchIsIn",
     {{"old", 700, 1}},
     {{"low", 100, 2}, {"old", 700, 3}, {"high", 900, 4}, {"low", 100, 5}, {"tie", 700, 6}},
     {{"low", 100, 4, true},
      {"old", 700, 2, false},
      {"high", 900, 1, true},
      {"low", 100, 4, false},
      {"tie", 700, 3, true}},
     {"high", "old", "tie", "low"}},
    {"NamesWithWhatArraysAndSqlQuote",
     {},
     {{"a \"quoted\" name", 50, 1},
      {"back\\slash, {brace}", 40, 2},
      {"NULL", 30, 3},
      {"it's", 20, 4},
      {"", 10, 5}},
     {{"a \"quoted\" name", 50, 1, true},
      {"back\\slash, {brace}", 40, 2, true},
      {"NULL", 30, 3, true},
      {"it's", 20, 4, true},
      {"", 10, 5, true}},
     {"a \"quoted\" name", "back\\slash, {brace}", "NULL", "it's", ""}},
};

INSTANTIATE_TEST_SUITE_P(Engines, StoreBatchTest,
                         testing::Combine(testing::ValuesIn(RankingTests::storeEngines()),
                                          testing::ValuesIn(batchCases)),
                         [](const auto& info) {
                           return std::get<0>(info.param).name + "_" +
                                  std::get<1>(info.param).label;
                         });

// One number a query gives, on either engine, behind the stores' backs.
std::int64_t scalarOn(const std::string& address, const std::string& sql) {
  if (!address.starts_with("sqlite:")) {
    pqxx::connection connection(address);
    pqxx::read_transaction transaction(connection);
    return transaction.exec1(sql)[0].as<std::int64_t>();
  }
  sqlite3* database = nullptr;
  std::int64_t value = -1;
  if (sqlite3_open(address.substr(7).c_str(), &database) == SQLITE_OK) {
    sqlite3_exec(
        database, sql.c_str(),
        [](void* out, int, char** values, char**) {
          *static_cast<std::int64_t*>(out) = std::stoll(values[0]);
          return 0;
        },
        &value, nullptr);
  }
  sqlite3_close(database);
  return value;
}

// How many counts per score range differ from the registrations, both ways.
constexpr auto countsDifferingFromTheRegistrations = R"(
  WITH counted AS (SELECT level, bucket, entries FROM score_counts WHERE entries > 0),
  levels (level) AS (VALUES (0), (1), (2), (3)),
  actual AS (SELECT level, score >> (8 * level) AS bucket, count(*) AS entries
             FROM registrations, levels GROUP BY level, score >> (8 * level))
  SELECT (SELECT count(*) FROM (SELECT * FROM counted EXCEPT SELECT * FROM actual) AS missing) +
         (SELECT count(*) FROM (SELECT * FROM actual EXCEPT SELECT * FROM counted) AS extra))";

class InstancesTest : public testing::TestWithParam<StoreEngine> {};

// Three instances (stores of their own on one database) registering at once,
// many of one score, many more than any batch: the batches of different
// instances, each locking the counts it updates, queue rather than deadlock,
// no registration fails, each is stored once, and every count, rank and page
// is exact afterwards.
TEST_P(InstancesTest, RegisteringAtOnceKeepEveryCountExact) {
  ScratchDirectory scratch;
  const std::string address = GetParam().scratchAddress(scratch.path);
  std::vector<std::unique_ptr<Ranking::Store>> instances;
  for (int i = 0; i < 3; ++i) {
    instances.push_back(Ranking::openStore(address));
  }
  constexpr int clientsPerInstance = 6;
  constexpr int registrationsPerClient = 40;
  std::vector<std::future<int>> clients;
  for (int instance = 0; instance < 3; ++instance) {
    for (int client = 0; client < clientsPerInstance; ++client) {
      clients.push_back(std::async(std::launch::async, [&, instance, client] {
        int failures = 0;
        for (int i = 0; i < registrationsPerClient; ++i) {
          const std::string name = "i" + std::to_string(instance) + "c" + std::to_string(client) +
                                   "n" + std::to_string(i);
          // A few scores, so most registrations tie; some far apart, at every level.
          const std::uint32_t score = (i % 4 == 0) ? (static_cast<std::uint32_t>(i) << 20) : i % 3;
          try {
            instances[static_cast<std::size_t>(instance)]->registerScore(name, score, i);
          } catch (const std::exception&) {
            ++failures;
          }
        }
        return failures;
      }));
    }
  }
  int failures = 0;
  for (auto& client : clients) {
    failures += client.get();
  }
  EXPECT_EQ(failures, 0);
  constexpr std::int64_t total = 3 * clientsPerInstance * registrationsPerClient;
  Ranking::Store& store = *instances.front();
  EXPECT_EQ(store.count(), total);
  const auto ranking = store.page(0, total + 10);
  ASSERT_EQ(static_cast<std::int64_t>(ranking.size()), total);
  for (std::size_t i = 1; i < ranking.size(); ++i) {
    const bool inOrder =
        ranking[i - 1].score > ranking[i].score ||
        (ranking[i - 1].score == ranking[i].score && ranking[i - 1].id < ranking[i].id);
    EXPECT_TRUE(inOrder) << "at rank " << i + 1;
  }
  for (const std::int64_t offset : {std::int64_t{1}, total / 3, total / 2, total - 1}) {
    const auto deep = store.page(offset, 1);
    ASSERT_EQ(deep.size(), 1u);
    EXPECT_EQ(deep.front().id, ranking[static_cast<std::size_t>(offset)].id) << "offset " << offset;
  }
  for (const std::uint32_t score : {0u, 1u, 2u, 3u, 4u << 20, 36u << 20}) {
    const auto above = std::count_if(ranking.begin(), ranking.end(),
                                     [score](const auto& entry) { return entry.score >= score; });
    EXPECT_EQ(store.rankFor(score), above + 1) << "score " << score;
  }
  EXPECT_EQ(scalarOn(address, countsDifferingFromTheRegistrations), 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, InstancesTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

} // namespace
