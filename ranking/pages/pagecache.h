// The answers read from the store (any page of the ranking, the game's
// address for a score, a page of the JSON ranking) as rendered, each under
// the key of what was asked, kept for at most a second and dropped at once
// when this instance stores a registration: what is asked most is then read
// and rendered about once a second, not once a request, and answered on the
// connections' threads. At most maximumBytes are kept, so that a client
// asking for ever new pages only sends its own requests to the store.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace Ranking {

class PageCache {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds maximumAge{1000};
  static constexpr std::size_t maximumBytes = 32 << 20;

  // Taken before reading the store for an answer, so that an answer read
  // before a registration is not kept after it.
  struct Ticket {
    std::uint64_t generation = 0;
    Clock::time_point takenAt;
  };

  std::shared_ptr<const std::string> find(const std::string& key,
                                          Clock::time_point now = Clock::now());
  Ticket ticket(Clock::time_point now = Clock::now());
  // Kept unless a registration came after the ticket, or the cache is full
  // of answers younger than a second.
  void keep(const std::string& key, std::shared_ptr<const std::string> body, const Ticket& ticket);
  void clear();

private:
  struct Kept {
    std::shared_ptr<const std::string> body;
    Clock::time_point renderedAt;
  };
  void dropOlderThan(Clock::time_point oldest);

  std::mutex guard;
  std::uint64_t generation = 0;
  std::unordered_map<std::string, Kept> answers;
  std::size_t bytes = 0;
};

} // namespace Ranking
