#include "ranking/pages/pagecache.h"

namespace Ranking {

std::shared_ptr<const std::string> PageCache::find(std::int64_t page, Clock::time_point now) {
  if (page < 1 || page > cachedPages) {
    return nullptr;
  }
  std::lock_guard lock(guard);
  const Kept& kept = pages[static_cast<std::size_t>(page - 1)];
  if (!kept.html || now - kept.renderedAt > maximumAge) {
    return nullptr;
  }
  return kept.html;
}

PageCache::Ticket PageCache::ticket(Clock::time_point now) {
  std::lock_guard lock(guard);
  return Ticket{generation, now};
}

void PageCache::keep(std::int64_t page, std::shared_ptr<const std::string> html,
                     const Ticket& ticket) {
  if (page < 1 || page > cachedPages) {
    return;
  }
  std::lock_guard lock(guard);
  if (ticket.generation == generation) {
    pages[static_cast<std::size_t>(page - 1)] = Kept{std::move(html), ticket.takenAt};
  }
}

void PageCache::clear() {
  std::lock_guard lock(guard);
  ++generation;
  for (Kept& kept : pages) {
    kept.html.reset();
  }
}

} // namespace Ranking
