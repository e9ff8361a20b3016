// The registrations of one store committed together: each caller of submit
// waits in a queue; whichever finds no batch being written takes up to
// maxBatch of the waiting registrations, has them written in one
// transaction (one commit, so one sync of the disk, for all of them) and
// hands each caller its own outcome once that transaction is committed. A
// registration that fails alone (refused by the database) fails only its
// own caller; a batch that fails as a whole (the commit, the database gone)
// fails every caller in it, and none of them was stored. With a longest
// wait, a caller whose registration is not taken into a batch by then
// (the batch before it is slow: a lock, a slow disk) gets StoreUnavailable
// and is never written, so that nothing queues without bound behind a slow
// database.
#pragma once

#include "ranking/stores/store.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace Ranking {

struct RegistrationRequest {
  std::string name;
  std::uint32_t score = 0;
  std::int64_t registeredAt = 0;
};

// What became of one registration of a batch: stored (or found stored), or
// the exception it alone failed with.
using RegistrationOutcome = std::variant<Registration, std::exception_ptr>;

// Writes REQUESTS in one transaction, in their order, and returns one
// outcome each, in the same order, only once that transaction is durable,
// each rank as the ranking stands with the whole batch in; throws when the
// batch as a whole fails.
using BatchWriter =
    std::function<std::vector<RegistrationOutcome>(std::span<const RegistrationRequest>)>;

class GroupCommit {
public:
  static constexpr std::size_t defaultMaxBatch = 256;

  explicit GroupCommit(BatchWriter write, std::size_t maxBatch = defaultMaxBatch,
                       std::optional<std::chrono::milliseconds> longestWait = std::nullopt);

  // Blocks until REQUEST's batch is committed; its exception if it failed.
  Registration submit(RegistrationRequest request);

  // The registrations waiting for a batch now, not counting one being written.
  std::size_t waitingCount();

private:
  struct Waiting {
    const RegistrationRequest* request;
    RegistrationOutcome outcome;
    bool taken = false;
    bool decided = false;
  };

  // Writes the oldest waiting registrations; GUARD held on entry and exit,
  // released while the batch is written.
  void writeOneBatch(std::unique_lock<std::mutex>& guard);

  BatchWriter write;
  std::size_t maxBatch;
  std::optional<std::chrono::milliseconds> longestWait;
  std::mutex queueGuard;
  std::condition_variable decided;
  std::deque<Waiting*> waiting;
  bool writing = false;
};

} // namespace Ranking
