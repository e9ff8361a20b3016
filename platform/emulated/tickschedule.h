// The deadlines of one periodic timer on a monotonic clock. Deadlines move
// on by exactly one interval from the start, so ticks do not drift however
// long each frame takes; and, like a Windows timer, at most one tick is ever
// owed: after a stall the schedule starts afresh from the moment it noticed.
#pragma once

#include <chrono>

namespace Emulated {

using Clock = std::chrono::steady_clock;

class TickSchedule {
public:
  // The first tick falls one interval after `start`; intervals shorter than
  // Windows' minimum of 10 ms are raised to it.
  TickSchedule(Clock::time_point start, Clock::duration interval);

  Clock::time_point nextDeadline() const { return deadline; }

  // Whether a tick is due at `now`. When one is, the deadline moves on by
  // one interval; if that is still not in the future the schedule was late
  // by more than an interval, and the next deadline becomes now + interval.
  bool takeTick(Clock::time_point now);

  static constexpr Clock::duration minimumInterval = std::chrono::milliseconds(10);

private:
  Clock::duration interval;
  Clock::time_point deadline;
};

} // namespace Emulated
