/*
 * Limits requests per client over a sliding window: under one mutex, allow() keeps the times of
 * each client's accepted requests, oldest first, and secondsToWait() reads the oldest.
 */
#include "ranking/http/ratelimiter.h"

namespace Ranking {

void RateLimiter::forgetOld(std::deque<Clock::time_point>& times, Clock::time_point now) const {
  while (!times.empty() && now - times.front() >= window) {
    times.pop_front();
  }
}

bool RateLimiter::allow(const std::string& client, Clock::time_point now) {
  if (perMinute <= 0) {
    return true;
  }
  std::lock_guard lock(guard);
  // Drops clients with no recent request, so the map does not keep every client ever seen.
  if (recent.size() > sweepAbove) {
    for (auto it = recent.begin(); it != recent.end();) {
      forgetOld(it->second, now);
      it = it->second.empty() ? recent.erase(it) : std::next(it);
    }
  }
  std::deque<Clock::time_point>& times = recent[client];
  forgetOld(times, now);
  if (times.size() >= static_cast<std::size_t>(perMinute)) {
    // A refused try is not recorded, so retrying does not lengthen the wait.
    return false;
  }
  times.push_back(now);
  return true;
}

int RateLimiter::secondsToWait(const std::string& client, Clock::time_point now) {
  std::lock_guard lock(guard);
  const auto found = recent.find(client);
  if (found == recent.end() || found->second.empty()) {
    return 0;
  }
  // Rounded up: 12.2 s gives 13.
  const auto wait = std::chrono::ceil<std::chrono::seconds>(found->second.front() + window - now);
  return static_cast<int>(std::max<std::chrono::seconds::rep>(1, wait.count()));
}

} // namespace Ranking
