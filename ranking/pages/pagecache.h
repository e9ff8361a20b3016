// The first pages of the ranking as rendered, kept for at most a second and
// dropped at once when this instance stores a registration: the pages most
// asked for are then rendered about once a second, not once a request.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Ranking {

class PageCache {
public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds maximumAge{1000};
  static constexpr std::int64_t cachedPages = 5;

  // Taken before reading the store for a page, so that a page read before a
  // registration is not kept after it.
  struct Ticket {
    std::uint64_t generation = 0;
    Clock::time_point takenAt;
  };

  std::shared_ptr<const std::string> find(std::int64_t page, Clock::time_point now = Clock::now());
  Ticket ticket(Clock::time_point now = Clock::now());
  void keep(std::int64_t page, std::shared_ptr<const std::string> html, const Ticket& ticket);
  void clear();

private:
  struct Kept {
    std::shared_ptr<const std::string> html;
    Clock::time_point renderedAt;
  };
  std::mutex guard;
  std::uint64_t generation = 0;
  std::vector<Kept> pages = std::vector<Kept>(cachedPages);
};

} // namespace Ranking
