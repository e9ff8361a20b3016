/*
 * Makes the calling threads write the batches themselves. A caller queues a pointer to a record on
 * its own stack, then loops: it writes a batch when none is being written, and otherwise sleeps
 * until its record is decided. One mutex guards the queue, the writing flag and the records; it is
 * released during a write, so that new callers can queue meanwhile.
 */
#include "ranking/stores/groupcommit.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace Ranking {

GroupCommit::GroupCommit(BatchWriter write, std::size_t maxBatch,
                         std::optional<std::chrono::milliseconds> longestWait)
    : write(std::move(write)), maxBatch(std::max<std::size_t>(maxBatch, 1)),
      longestWait(longestWait) {}

Registration GroupCommit::submit(RegistrationRequest request) {
  Waiting own{&request, std::exception_ptr()};
  const auto deadline =
      std::chrono::steady_clock::now() + longestWait.value_or(std::chrono::milliseconds::zero());
  std::unique_lock guard(queueGuard);
  waiting.push_back(&own);
  while (!own.decided) {
    // A caller may write a batch it is not in. With maxBatch 2 and itself fourth in the queue, it
    // writes the first two, then loops with the lock still held and writes the third and itself.
    if (!writing) {
      writeOneBatch(guard);
    } else if (own.taken || !longestWait) {
      // Once taken, a caller has to stay whatever its deadline, since the writer holds a pointer
      // into its stack frame.
      decided.wait(guard);
    } else if (decided.wait_until(guard, deadline) == std::cv_status::timeout && !own.taken &&
               !own.decided) {
      // An untaken record is still queued, so the search finds it; left there, it would dangle
      // once this frame is gone.
      waiting.erase(std::find(waiting.begin(), waiting.end(), &own));
      throw StoreUnavailable("the registrations before this one took too long");
    }
  }
  if (auto* failure = std::get_if<std::exception_ptr>(&own.outcome)) {
    std::rethrow_exception(*failure);
  }
  return std::get<Registration>(std::move(own.outcome));
}

std::size_t GroupCommit::waitingCount() {
  std::lock_guard guard(queueGuard);
  return waiting.size();
}

void GroupCommit::writeOneBatch(std::unique_lock<std::mutex>& guard) {
  writing = true;
  const std::size_t taken = std::min(maxBatch, waiting.size());
  std::vector<Waiting*> batch(waiting.begin(), waiting.begin() + static_cast<long>(taken));
  waiting.erase(waiting.begin(), waiting.begin() + static_cast<long>(taken));
  for (Waiting* entry : batch) {
    entry->taken = true;
  }
  guard.unlock();

  std::vector<RegistrationRequest> requests;
  requests.reserve(batch.size());
  for (const Waiting* entry : batch) {
    requests.push_back(*entry->request);
  }
  std::vector<RegistrationOutcome> outcomes;
  try {
    outcomes = write(requests);
    if (outcomes.size() != batch.size()) {
      throw std::logic_error("a batch of registrations came back with another number of outcomes");
    }
  } catch (...) {
    outcomes.assign(batch.size(), std::current_exception());
  }

  guard.lock();
  for (std::size_t i = 0; i < batch.size(); ++i) {
    batch[i]->outcome = std::move(outcomes[i]);
    batch[i]->decided = true;
  }
  writing = false;
  // Wakes all, since the sleepers are both the decided callers and the queued ones, one of which
  // has to write the next batch.
  decided.notify_all();
}

} // namespace Ranking
