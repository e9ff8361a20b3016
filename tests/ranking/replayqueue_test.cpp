// The queue of replays in Ranking::Store on each engine: what a registration
// naming a replay does (queued, again, taken, the same game under another
// token, the queue full), the claims and their leases (a claim whose lease
// ran out is taken up again; verifiers at once, each with a store of its
// own, never share a replay), the verdicts stored (an entry marked verified,
// a refusal with nothing registered), and the replays dropped in time.
#include "ranking/stores/store.h"
#include "ranking/verification/replayidentity.h"
#include "tests/ranking/storeengines.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

namespace {

using Ranking::QueueOutcome;
using Ranking::ReplayState;
using RankingTests::StoreEngine;

constexpr std::int64_t now = 1'800'000'000;
constexpr std::int64_t lease = 90;
constexpr std::int64_t roomy = 1'000;

class ReplayStoreFixture : public testing::Test {
protected:
  void open(const StoreEngine& engine) {
    address = engine.scratchAddress(scratch.path);
    store = Ranking::openStore(address);
  }

  // Posts BYTES under a new token, which it gives back.
  std::string keep(const std::string& bytes, std::int64_t at = now) {
    const std::string token = Ranking::newReplayToken();
    EXPECT_TRUE(store->keepReplay(token, bytes, Ranking::replayDigest(bytes), at, roomy));
    return token;
  }

  ScratchDirectory scratch;
  std::string address;
  std::unique_ptr<Ranking::Store> store;
};

class ReplayQueueTest : public ReplayStoreFixture, public testing::WithParamInterface<StoreEngine> {
protected:
  void SetUp() override { open(GetParam()); }
};

// A registration naming a replay, after the replays and registrations
// before it.
struct QueueCase {
  const char* name;
  // Queued before the case's own registration: the first replay's (as
  // Mouse, 1000), the same bytes under a second token, or nothing.
  bool firstQueued;
  bool sameBytesPostedAgain;
  // The case's registration: the second token's (the same bytes) or the
  // first's, with this name and score.
  bool ofTheSecondToken;
  const char* registeredName;
  std::uint32_t score;
  std::int64_t maximumQueued;
  QueueOutcome expected;

  friend void PrintTo(const QueueCase& c, std::ostream* out) { *out << c.name; }
};

class QueueOutcomeTest : public ReplayStoreFixture,
                         public testing::WithParamInterface<std::tuple<StoreEngine, QueueCase>> {
protected:
  void SetUp() override { open(std::get<0>(GetParam())); }
};

TEST_P(QueueOutcomeTest, IsTheOneARegistrationExpects) {
  const QueueCase& c = std::get<1>(GetParam());
  const std::string first = keep("the game's inputs");
  const std::string second = c.sameBytesPostedAgain ? keep("the game's inputs") : keep("another");
  if (c.firstQueued) {
    ASSERT_EQ(store->queueReplay(first, "Mouse", 1000, now, roomy), QueueOutcome::queued);
  }
  EXPECT_EQ(store->queueReplay(c.ofTheSecondToken ? second : first, c.registeredName, c.score,
                               now + 1, c.maximumQueued),
            c.expected);
  // Nothing reaches the ranking before a verifier's verdict.
  EXPECT_EQ(store->count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueueOutcomeTest,
    testing::Combine(testing::ValuesIn(RankingTests::storeEngines()),
                     testing::Values(QueueCase{"Waiting", false, false, false, "Mouse", 1000, roomy,
                                               QueueOutcome::queued},
                                     QueueCase{"TheSameFormAgain", true, false, false, "Mouse",
                                               1000, roomy, QueueOutcome::alreadyQueued},
                                     QueueCase{"AnotherName", true, false, false, "Cat", 1000,
                                               roomy, QueueOutcome::taken},
                                     QueueCase{"ARaisedScore", true, false, false, "Mouse", 9000,
                                               roomy, QueueOutcome::taken},
                                     QueueCase{"TheSameGameUnderAnotherToken", true, true, true,
                                               "Cat", 1000, roomy, QueueOutcome::duplicate},
                                     QueueCase{"AnotherGameBesideAQueuedOne", true, false, true,
                                               "Cat", 1000, roomy, QueueOutcome::queued},
                                     QueueCase{"TheQueueFull", true, false, true, "Cat", 1000, 1,
                                               QueueOutcome::full})),
    [](const auto& info) {
      return std::get<0>(info.param).name + "_" + std::get<1>(info.param).name;
    });

TEST_P(ReplayQueueTest, AnUnknownTokenQueuesNothing) {
  EXPECT_EQ(store->queueReplay(Ranking::newReplayToken(), "Mouse", 1000, now, roomy),
            QueueOutcome::unknown);
  EXPECT_FALSE(store->replayStatus(Ranking::newReplayToken()));
  EXPECT_FALSE(store->claimReplay(now, lease));
}

TEST_P(ReplayQueueTest, WaitingReplaysAreBounded) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(store->keepReplay(Ranking::newReplayToken(), "replay " + std::to_string(i),
                                  Ranking::replayDigest("replay " + std::to_string(i)), now, 3));
  }
  const std::string refused = Ranking::newReplayToken();
  EXPECT_FALSE(store->keepReplay(refused, "one more", Ranking::replayDigest("one more"), now, 3));
  EXPECT_FALSE(store->replayStatus(refused));
}

TEST_P(ReplayQueueTest, AClaimIsTheVerifiersUntilItsLeaseRunsOut) {
  const std::string older = keep("older");
  const std::string newer = keep("newer");
  ASSERT_EQ(store->queueReplay(older, "Early", 10, now, roomy), QueueOutcome::queued);
  ASSERT_EQ(store->queueReplay(newer, "Late", 20, now + 5, roomy), QueueOutcome::queued);

  const std::optional<Ranking::ReplayClaim> first = store->claimReplay(now + 10, lease);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->token, older);
  EXPECT_EQ(first->bytes, "older");
  EXPECT_EQ(first->name, "Early");
  EXPECT_EQ(first->score, 10u);
  EXPECT_EQ(first->queuedAt, now);
  EXPECT_EQ(first->attempts, 1);
  const std::optional<Ranking::ReplayClaim> second = store->claimReplay(now + 10, lease);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->token, newer);
  // Both held: nothing to claim until a lease runs out.
  EXPECT_FALSE(store->claimReplay(now + 10 + lease, lease));
  // The first verifier died: another takes its replay up.
  const std::optional<Ranking::ReplayClaim> again = store->claimReplay(now + 11 + lease, lease);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->token, older);
  EXPECT_EQ(again->attempts, 2);
}

TEST_P(ReplayQueueTest, AVerifiedReplayRegistersItsEntryMarked) {
  store->registerScore("Unproved", 500, now - 100);
  const std::string token = keep("a real game");
  ASSERT_EQ(store->queueReplay(token, "Mouse", 1000, now, roomy), QueueOutcome::queued);
  const std::optional<Ranking::Registration> accepted =
      store->acceptReplay(*store->claimReplay(now, lease));
  ASSERT_TRUE(accepted);
  const Ranking::Registration& registration = *accepted;
  EXPECT_TRUE(registration.added);
  EXPECT_TRUE(registration.entry.verified);
  EXPECT_EQ(registration.entry.registeredAt, now);

  const std::vector<Ranking::Entry> entries = store->page(0, 10);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Mouse");
  EXPECT_TRUE(entries[0].verified);
  EXPECT_EQ(entries[1].name, "Unproved");
  EXPECT_FALSE(entries[1].verified);
  // Deeper pages read the mark too.
  ASSERT_EQ(store->page(1, 10).size(), 1u);
  EXPECT_FALSE(store->page(1, 10)[0].verified);

  const std::optional<Ranking::ReplayStatus> status = store->replayStatus(token);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ReplayState::verified);
  EXPECT_EQ(status->registrationId, registration.entry.id);
  EXPECT_EQ(status->rank, 1);
  EXPECT_FALSE(store->claimReplay(now + 10 * lease, lease));
  // The game is kept beside its entry, never dropped, and registers once.
  store->dropStaleReplays(now + 100'000, now + 100'000);
  EXPECT_TRUE(store->replayStatus(token));
  EXPECT_EQ(store->queueReplay(keep("a real game"), "Cat", 1000, now, roomy),
            QueueOutcome::duplicate);
}

TEST_P(ReplayQueueTest, AnEntryRegisteredBeforeWithoutItsReplayIsMarkedVerified) {
  const Ranking::Registration before = store->registerScore("Mouse", 1000, now - 100);
  const std::string token = keep("a real game");
  ASSERT_EQ(store->queueReplay(token, "Mouse", 1000, now, roomy), QueueOutcome::queued);
  const std::optional<Ranking::Registration> accepted =
      store->acceptReplay(*store->claimReplay(now, lease));
  ASSERT_TRUE(accepted);
  EXPECT_FALSE(accepted->added);
  EXPECT_EQ(accepted->entry.id, before.entry.id);
  EXPECT_EQ(store->count(), 1);
  EXPECT_TRUE(store->page(0, 1).at(0).verified);
}

TEST_P(ReplayQueueTest, OnlyTheFirstOfTwoVerdictsCounts) {
  const std::string token = keep("a real game");
  ASSERT_EQ(store->queueReplay(token, "Mouse", 1000, now, roomy), QueueOutcome::queued);
  // The first verifier's lease ran out while it worked; a second took the
  // replay up and verified it first.
  const std::optional<Ranking::ReplayClaim> slow = store->claimReplay(now, lease);
  const std::optional<Ranking::ReplayClaim> quick = store->claimReplay(now + lease + 1, lease);
  ASSERT_TRUE(slow && quick);
  ASSERT_TRUE(store->acceptReplay(*quick));
  EXPECT_FALSE(store->acceptReplay(*slow));
  store->refuseReplay(slow->token, "Too slow.", now + 200);
  EXPECT_EQ(store->replayStatus(token)->state, ReplayState::verified);
  EXPECT_EQ(store->count(), 1);
}

TEST_P(ReplayQueueTest, ARefusedReplayRegistersNothingAndSaysWhy) {
  const std::string token = keep("a forged game");
  ASSERT_EQ(store->queueReplay(token, "Mouse", 1000, now, roomy), QueueOutcome::queued);
  const std::optional<Ranking::ReplayClaim> claim = store->claimReplay(now, lease);
  ASSERT_TRUE(claim);
  store->refuseReplay(claim->token, "The replay ends with a score of 10, not the 1000 registered.",
                      now + 1);
  EXPECT_EQ(store->count(), 0);
  const std::optional<Ranking::ReplayStatus> status = store->replayStatus(token);
  ASSERT_TRUE(status);
  EXPECT_EQ(status->state, ReplayState::refused);
  EXPECT_EQ(status->refusal, "The replay ends with a score of 10, not the 1000 registered.");
  // Judged: neither claimed again nor registered under another name.
  EXPECT_FALSE(store->claimReplay(now + 10 * lease, lease));
  EXPECT_EQ(store->queueReplay(token, "Mouse", 1000, now, roomy), QueueOutcome::taken);
  // A late verdict of a verifier whose lease had run out changes nothing.
  EXPECT_FALSE(store->acceptReplay(*claim));
  EXPECT_EQ(store->replayStatus(token)->state, ReplayState::refused);
  EXPECT_EQ(store->count(), 0);
}

TEST_P(ReplayQueueTest, WaitingAndRefusedReplaysAreDroppedInTime) {
  const std::string waiting = keep("waiting", now);
  const std::string fresh = keep("fresh", now + 50);
  const std::string refused = keep("refused", now);
  ASSERT_EQ(store->queueReplay(refused, "Mouse", 1, now, roomy), QueueOutcome::queued);
  store->refuseReplay(store->claimReplay(now, lease)->token, "Not valid.", now + 10);
  const std::string queued = keep("queued", now);
  ASSERT_EQ(store->queueReplay(queued, "Cat", 2, now, roomy), QueueOutcome::queued);

  store->dropStaleReplays(now + 10, now + 10);
  EXPECT_FALSE(store->replayStatus(waiting));
  EXPECT_TRUE(store->replayStatus(fresh));
  EXPECT_TRUE(store->replayStatus(refused));
  store->dropStaleReplays(now + 11, now + 11);
  EXPECT_FALSE(store->replayStatus(refused));
  // A queued replay waits for its verifier however long it takes.
  store->dropStaleReplays(now + 100'000, now + 100'000);
  EXPECT_EQ(store->replayStatus(queued)->state, ReplayState::queued);
}

TEST_P(ReplayQueueTest, VerifiersAtOnceEachClaimAReplayOfTheirOwn) {
  constexpr int replays = 40;
  for (int i = 0; i < replays; ++i) {
    const std::string token = keep("game " + std::to_string(i));
    ASSERT_EQ(store->queueReplay(token, "p" + std::to_string(i), static_cast<std::uint32_t>(i), now,
                                 roomy),
              QueueOutcome::queued);
  }
  std::mutex guard;
  std::map<std::string, int> claims;
  std::vector<std::thread> verifiers;
  for (int v = 0; v < 4; ++v) {
    verifiers.emplace_back([&] {
      // A store of its own: another instance's, on PostgreSQL.
      const std::unique_ptr<Ranking::Store> own = Ranking::openStore(address);
      while (const std::optional<Ranking::ReplayClaim> claim = own->claimReplay(now, lease)) {
        std::lock_guard lock(guard);
        ++claims[claim->token];
      }
    });
  }
  for (std::thread& verifier : verifiers) {
    verifier.join();
  }
  EXPECT_EQ(claims.size(), static_cast<std::size_t>(replays));
  for (const auto& [token, count] : claims) {
    EXPECT_EQ(count, 1) << token;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, ReplayQueueTest, testing::ValuesIn(RankingTests::storeEngines()),
                         RankingTests::engineName<testing::TestParamInfo<StoreEngine>>);

} // namespace
