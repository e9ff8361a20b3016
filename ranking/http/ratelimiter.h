// At most N registrations a minute from one client address, counted in this
// server instance only (each instance behind a load balancer counts its own).
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Ranking {

class RateLimiter {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds window{60};

  // 0: no limit.
  explicit RateLimiter(int perMinute) : perMinute(perMinute) {}

  // Whether the client may do one more now; counts it when so.
  bool allow(const std::string& client, Clock::time_point now = Clock::now());
  // Seconds until the client may try again.
  int secondsToWait(const std::string& client, Clock::time_point now = Clock::now());

private:
  void forgetOld(std::deque<Clock::time_point>& times, Clock::time_point now) const;

  // Clients not seen for a window are dropped once the table holds this many.
  static constexpr std::size_t sweepAbove = 4096;

  int perMinute;
  std::mutex guard;
  std::unordered_map<std::string, std::deque<Clock::time_point>> recent;
};

} // namespace Ranking
