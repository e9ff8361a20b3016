/*
 * Works through the queue of replays on threads that the constructor starts and the destructor
 * joins. Each turn of work() checks for the stop, drops stale replays when a minute has passed,
 * and lets verifyNext() claim one replay, run it and store the verdict. A thread sleeps only when
 * nothing was claimed or something threw, so a full queue is worked off without pauses. The
 * threads share stopping and wakes with wake() and the destructor, and lastDrop among themselves.
 */
#include "ranking/verification/replayverifier.h"

#include "ranking/http/serverlog.h"

#include <ctime>

namespace Ranking {

namespace {

// A claim outlives the longest run of the verifier by this much, so that
// only a verifier that died loses its replay to another.
constexpr std::int64_t leaseMarginSeconds = 30;
constexpr std::int64_t dropEverySeconds = 60;

} // namespace

ReplayVerifier::ReplayVerifier(Store& store, VerifierSettings settings,
                               std::function<void()> accepted, WallClock wallClock)
    : store(store), settings(std::move(settings)), accepted(std::move(accepted)),
      wallClock(std::move(wallClock)) {
  // Asks the member, since the parameter of the same name has been moved from. The clock must be
  // set before the threads below start to read it.
  if (!this->wallClock) {
    this->wallClock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  }
  for (int i = 0; i < this->settings.threads; ++i) {
    threads.emplace_back([this] { work(); });
  }
}

ReplayVerifier::~ReplayVerifier() {
  {
    std::lock_guard lock(guard);
    // Set under the lock, so that no worker misses it between testing its wait condition and
    // falling asleep.
    stopping = true;
  }
  woken.notify_all();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

void ReplayVerifier::wake() {
  {
    std::lock_guard lock(guard);
    ++wakes;
  }
  woken.notify_one();
}

void ReplayVerifier::work() {
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(guard);
      if (stopping) {
        return;
      }
      // Read before the queue is looked at: a wake() during verifyNext() makes the two differ, and
      // the wait below returns at once.
      seen = wakes;
    }
    bool found = false;
    try {
      const std::int64_t now = wallClock();
      std::int64_t dropped = lastDrop.load();
      // Of several threads that find the minute over, the exchange lets one do the dropping.
      if (now - dropped >= dropEverySeconds && lastDrop.compare_exchange_strong(dropped, now)) {
        const std::int64_t kept = settings.keptFor.count();
        store.dropStaleReplays(now - kept, now - kept);
      }
      found = verifyNext();
    } catch (const std::exception& failure) {
      logLine(std::string("rukato-ranking: verifying a replay failed: ") + failure.what());
    }
    if (!found) {
      std::unique_lock lock(guard);
      woken.wait_for(lock, settings.poll, [&] { return stopping || wakes != seen; });
    }
  }
}

bool ReplayVerifier::verifyNext() {
  // With the default deadline of 60000 ms the lease is 60 + 30 = 90 seconds.
  const auto leaseSeconds =
      std::chrono::duration_cast<std::chrono::seconds>(settings.limits.deadline).count() +
      leaseMarginSeconds;
  const std::optional<ReplayClaim> claim = store.claimReplay(wallClock(), leaseSeconds);
  if (!claim) {
    return false;
  }
  if (claim->attempts > settings.maximumAttempts) {
    store.refuseReplay(claim->token,
                       "The replay could not be verified: its verification was interrupted " +
                           std::to_string(settings.maximumAttempts) + " times.",
                       wallClock());
    return true;
  }
  const VerifierVerdict verdict = runVerifier(settings.limits, claim->bytes, &stopping);
  if (verdict.interrupted) {
    return true;
  }
  // An empty score equals no number, so a run without one goes on to the refusal.
  if (verdict.score == claim->score) {
    if (const std::optional<Registration> registration = store.acceptReplay(*claim)) {
      logLine("rukato-ranking: replay verified, score " + std::to_string(claim->score) +
              (registration->added ? "" : ", its entry registered before"));
      accepted();
    }
    return true;
  }
  const std::string refusal = verdict.score ? "The replay ends with a score of " +
                                                  std::to_string(*verdict.score) + ", not the " +
                                                  std::to_string(claim->score) + " registered."
                                            : verdict.refusal;
  store.refuseReplay(claim->token, refusal, wallClock());
  logLine("rukato-ranking: replay refused: " + refusal);
  return true;
}

} // namespace Ranking
