/*
 * Keeps one periodic deadline that the constructor sets and takeTick advances, dropping the ticks
 * missed in a stall.
 */
#include "platform/emulated/tickschedule.h"

#include <algorithm>

namespace Emulated {

TickSchedule::TickSchedule(Clock::time_point start, Clock::duration interval)
    : interval(std::max(interval, minimumInterval)), deadline(start + this->interval) {}

bool TickSchedule::takeTick(Clock::time_point now) {
  if (now < deadline) {
    return false;
  }
  deadline += interval;
  // With a 10 ms interval and a deadline at 100, a call at 125 yields one tick and moves the
  // deadline to 135.
  if (deadline <= now) {
    deadline = now + interval;
  }
  return true;
}

} // namespace Emulated
