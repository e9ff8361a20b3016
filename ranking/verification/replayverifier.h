// The verifiers of one server instance: threads of their own (never the
// store's or the connections'), each taking the next replay from the queue in
// the store, running the verifier program on it (VerifierProcess) and
// storing the verdict: the registration stored and marked verified when the
// replay ends with exactly the claimed score, refused with the reason
// otherwise. The queue is the store's, so on PostgreSQL the verifiers of
// every instance share it, and a replay whose verifier died (its instance
// killed) is taken up by another once its claim's lease runs out. Each
// thread also drops, now and then, the replays that waited too long for
// their registration and the refusals the players have had time to read.
#pragma once

#include "ranking/stores/store.h"
#include "ranking/verification/verifierprocess.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace Ranking {

struct VerifierSettings {
  VerifierLimits limits;
  int threads = 2;
  // How long a replay and a refusal are kept for the player.
  std::chrono::seconds keptFor{3600};
  // A replay claimed this often without a verdict (its verifiers killed
  // each time) is refused.
  int maximumAttempts = 3;
  // How often an idle verifier looks at the queue for replays that other
  // instances queued.
  std::chrono::milliseconds poll{1000};
};

class ReplayVerifier {
public:
  using WallClock = std::function<std::int64_t()>;
  // ACCEPTED is called after each entry stored (the pages change).
  ReplayVerifier(Store& store, VerifierSettings settings, std::function<void()> accepted,
                 WallClock wallClock = {});
  ReplayVerifier(const ReplayVerifier&) = delete;
  ReplayVerifier& operator=(const ReplayVerifier&) = delete;
  // Kills the verifiers' runs, leaving their replays claimed (another
  // verifier takes them up when their leases run out), and joins them.
  ~ReplayVerifier();

  // A replay was queued here: an idle verifier looks at once.
  void wake();

private:
  void work();
  // Whether a replay was there to verify.
  bool verifyNext();

  Store& store;
  const VerifierSettings settings;
  const std::function<void()> accepted;
  WallClock wallClock;
  std::mutex guard;
  std::condition_variable woken;
  std::atomic<bool> stopping = false;
  std::uint64_t wakes = 0;
  std::atomic<std::int64_t> lastDrop{0};
  std::vector<std::thread> threads;
};

} // namespace Ranking
