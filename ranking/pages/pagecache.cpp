/*
 * Keeps rendered answers in a map behind one mutex. A caller that finds nothing takes a ticket,
 * reads the store and passes the result to keep(), which drops it if clear() has raised the
 * generation since. Bodies are shared, so one being sent outlives its removal.
 */
#include "ranking/pages/pagecache.h"

namespace Ranking {

std::shared_ptr<const std::string> PageCache::find(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(guard);
  const auto kept = answers.find(key);
  if (kept == answers.end() || now - kept->second.renderedAt > maximumAge) {
    return nullptr;
  }
  return kept->second.body;
}

PageCache::Ticket PageCache::ticket(Clock::time_point now) {
  std::lock_guard lock(guard);
  return Ticket{generation, now};
}

void PageCache::keep(const std::string& key, std::shared_ptr<const std::string> body,
                     const Ticket& ticket) {
  const std::size_t size = key.size() + body->size();
  std::lock_guard lock(guard);
  if (ticket.generation != generation) {
    return;
  }
  // Expired answers are removed only when room is needed; until then find() just passes over them.
  if (bytes + size > maximumBytes) {
    dropOlderThan(ticket.takenAt - maximumAge);
    if (bytes + size > maximumBytes) {
      return;
    }
  }
  auto [kept, added] = answers.try_emplace(key);
  // Replacing an answer first takes its old size off, so that bytes stays the sum of what is kept.
  if (!added) {
    bytes -= key.size() + kept->second.body->size();
  }
  kept->second = Kept{std::move(body), ticket.takenAt};
  bytes += size;
}

void PageCache::clear() {
  // Freed after the lock, which the connections' threads wait for.
  std::unordered_map<std::string, Kept> dropped;
  std::lock_guard lock(guard);
  ++generation;
  dropped.swap(answers);
  bytes = 0;
}

// The caller must hold the lock.
void PageCache::dropOlderThan(Clock::time_point oldest) {
  for (auto kept = answers.begin(); kept != answers.end();) {
    if (kept->second.renderedAt < oldest) {
      bytes -= kept->first.size() + kept->second.body->size();
      kept = answers.erase(kept);
    } else {
      ++kept;
    }
  }
}

} // namespace Ranking
