// rukato-pacing: the game itself on the SDL backend, with a game core that
// notes the moment each frame has been shown (on the monotonic clock), for
// a number of ticks; then the pacing of those frames against the ideal
// 30 ms grid. It can also stall one frame, to show how the game resumes
// after a hiccup, and report how long after its launch the first frame was
// shown.
#include "bench/programs/lateness.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "game/player.h"
#include "platform/emulated/moduleinstance.h"
#include "platform/platform.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::duration<double, std::milli>;

constexpr const char* usage = R"(Usage: rukato-pacing [--ticks N] [--play] [--p99-target MS]
                     [--stall-at K --stall-ms M]

Runs RuKaTo on the SDL backend (it needs a display: DISPLAY, or SDL's
offscreen driver) for its first frame and N ticks more (default 2000), notes
when each frame was shown, and prints, for the N ticks after the first frame,
the mean interval, the lateness against the ideal 30 ms grid (p50, p99,
maximum) and the drift over the run. The title screen runs; the best score
file of the current directory is read and written as the game does.

  --play         a game in play instead of the title: started at the first
                 frame, the mouse kept on its wings so that it stays on the
                 screen, and a new game started whenever one ends
  --p99-target MS
                 exit with 1 when the p99 lateness is MS or more
  --stall-at K   frame K (from 0) takes M ms longer, as a frame held up by
  --stall-ms M   the system would; then only the frames around it are
                 printed
  --list         also print, for each frame, when it was shown after the first
                 and its lateness (milliseconds)
  --help         this text

With RUKATO_LAUNCHED_AT set to the launch moment in microseconds since the
epoch (as bash's EPOCHREALTIME gives it, without the dot), it also prints
how long after the launch the first frame was shown.
)";

// Taken from the game's window, so the grid follows the game's own frame time.
constexpr double tickMilliseconds = MainWindow::frameMilliseconds;

// What the command line asks for. An empty stallAt means no stall, and stallMilliseconds then has
// no effect; an empty p99Target leaves the exit code independent of the lateness.
struct Options {
  long ticks = 2000;
  bool play = false;
  std::optional<double> p99Target;
  std::optional<long> stallAt;
  long stallMilliseconds = 0;
  bool list = false;
};

// The game's own core; after each frame, the time it was shown.
class PacingCore : public GameCore {
public:
  explicit PacingCore(const Options& options) : options(options) {
    started.reserve(static_cast<std::size_t>(options.ticks) + 1);
    shown.reserve(static_cast<std::size_t>(options.ticks) + 1);
  }

  // Wraps the game's frame between two clock readings. Each call adds one entry to started and one
  // to shown, so the same index means the same frame in both.
  void frame() override {
    started.push_back(Clock::now());
    if (options.play) {
      keepPlaying();
    }
    GameCore::frame();
    // Read before any bookkeeping, so that neither the notes below nor a stall count towards this
    // frame.
    const Clock::time_point now = Clock::now();
    if (shown.empty()) {
      // The launch moment is given in time since the epoch, which the monotonic clock cannot be
      // compared with, so the first frame is noted on the system clock too.
      firstShownWallClock = std::chrono::system_clock::now();
    }
    shown.push_back(now);
    const long index = static_cast<long>(shown.size()) - 1;
    // The sleep comes after frame K has been noted, so the delay shows up in the next one: with K
    // = 100, the stretched interval is the one from frame 100 to frame 101.
    if (options.stallAt && index == *options.stallAt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(options.stallMilliseconds));
    }
    // The first frame is not one of the ticks: with 2000 ticks, the quit is posted once 2001
    // frames have been shown.
    if (static_cast<long>(shown.size()) > options.ticks) {
      Platform::postQuit(0);
    }
  }

  // A game in play: started from the title, started again once over, and
  // its mouse on wings.
  void keepPlaying() {
    // The cast is unchecked and relies on the phase at gamePhaseIndex being a GamePhase.
    auto& game = *static_cast<GamePhase*>(phases[gamePhaseIndex].get());
    // A game that is over takes two switches in the same tick: out of it here, then into a new one
    // by the test below, which looks at currentPhase afresh.
    if (currentPhase == gamePhaseIndex && game.gameOver) {
      switchPhase();
    }
    if (currentPhase != gamePhaseIndex) {
      switchPhase();
    }
    // Set back to the full flight time before every frame, so the wings do not run out during a
    // long run.
    game.player->wingTime = Player::flightTime;
    // Held frames are counted because they are not frames of real play; main prints the number so
    // that the reader can judge the run.
    heldFrames += playHeld() ? 1 : 0;
  }

  // A reference, since the core is built before main has read the arguments; frame() thus sees the
  // values set there.
  const Options& options;
  long heldFrames = 0;                    // in play, held for want of the focus
  std::vector<Clock::time_point> started; // when each tick's frame began
  std::vector<Clock::time_point> shown;
  std::chrono::system_clock::time_point firstShownWallClock;
};

Options options;
// Must stay below options: objects of one file are built in the order of their definitions, and
// this constructor reads options.ticks.
PacingCore pacingCore(options);

bool parseNumber(std::string_view text, long& value) {
  // from_chars stops at the first character that does not fit, so the end is compared too: "12ms"
  // is refused, as is a number too large for a long. A minus sign is accepted, and the caller has
  // to check for it.
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The frames after the first: frame 0 also makes the window's surface,
// which only happens once.
// Returns the p99 lateness in milliseconds, nothing when too few frames
// were shown.
std::optional<double> reportPacing(const PacingCore& core, bool list) {
  // Leaving out frame 0 must still leave two frames, that is one interval, or the mean below would
  // divide by zero.
  if (core.shown.size() < 3) {
    std::printf("frames shown: %zu, too few to measure\n", core.shown.size());
    return std::nullopt;
  }
  std::printf("frame 0: %.3f ms from its tick to shown (it also makes the window's surface); "
              "left out below\n",
              Milliseconds(core.shown[0] - core.started[0]).count());
  // Index k in these copies is frame k + 1 of the run, which is why the list prints k + 1.
  const std::vector<Clock::time_point> shown(core.shown.begin() + 1, core.shown.end());
  const std::vector<Clock::time_point> started(core.started.begin() + 1, core.started.end());
  const std::size_t count = shown.size();
  // Frames shown at 0, 29 and 62 ms are 0, -1 and +2 ms off a 30 ms grid; measured from the
  // earliest, they are 1, 0 and 3 ms late. The ticks get a grid of their own, so a frame's tick
  // lateness and work need not add up to its shown lateness.
  const std::vector<double> lateness = Bench::latenessOf(shown, tickMilliseconds);
  const std::vector<double> tickLateness = Bench::latenessOf(started, tickMilliseconds);
  std::vector<double> work;
  for (std::size_t k = 0; k < count; ++k) {
    work.push_back(Milliseconds(shown[k] - started[k]).count());
    if (list) {
      std::printf("frame %zu shown at %.3f late %.3f, its tick late %.3f, work %.3f\n", k + 1,
                  Milliseconds(shown[k] - shown[0]).count(), lateness[k], tickLateness[k], work[k]);
    }
  }
  // Three frames over 61 ms make two intervals with a mean of 30.5 ms, and against 30 ms ticks a
  // drift of +1 ms.
  const double span = Milliseconds(shown.back() - shown.front()).count();
  const double intervals = static_cast<double>(count - 1);
  std::printf("ticks measured: %zu (frames 1 to %zu)\n", count, count);
  std::printf("mean interval: %.4f ms\n", span / intervals);
  // With 2000 frames the rank is 0.99 * 1999, cut to 1979, so the 20 latest frames lie beyond the
  // p99.
  const double p99 = Bench::percentile(lateness, 0.99);
  std::printf("lateness of the shown frames against the 30 ms grid: p50 %.3f ms, p99 %.3f ms, "
              "max %.3f ms\n",
              Bench::percentile(lateness, 0.50), p99,
              *std::max_element(lateness.begin(), lateness.end()));
  std::printf("drift over the %zu intervals: %+.3f ms\n", count - 1,
              span - tickMilliseconds * intervals);
  std::printf("of which the tick (the frame's start): p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              Bench::percentile(tickLateness, 0.50), Bench::percentile(tickLateness, 0.99),
              *std::max_element(tickLateness.begin(), tickLateness.end()));
  std::printf("and the frame's work up to shown: p50 %.3f ms, p99 %.3f ms, max %.3f ms\n",
              Bench::percentile(work, 0.50), Bench::percentile(work, 0.99),
              *std::max_element(work.begin(), work.end()));
  return p99;
}

// After a stall the game owes one tick, which comes at once, and then ticks
// every 30 ms again from there; a burst would show as intervals far shorter
// than a tick.
void reportStall(const std::vector<Clock::time_point>& shown, long stalled) {
  const auto at = static_cast<std::size_t>(stalled);
  constexpr std::size_t shownAfter = 5;
  // The loop below reads from frame at - 2 up to frame at + 5, and both must exist.
  if (at < 2 || at + shownAfter >= shown.size()) {
    std::printf("the run is too short to show the stall in frame %ld\n", stalled);
    return;
  }
  std::printf("intervals around the stall in frame %ld:", stalled);
  // Prints seven intervals. The third, ending at frame at + 1, contains the stall, since the sleep
  // follows the moment frame at was noted.
  for (std::size_t k = at - 1; k <= at + shownAfter; ++k) {
    std::printf(" %.2f", Milliseconds(shown[k] - shown[k - 1]).count());
  }
  int hurried = 0;
  for (std::size_t k = at + 1; k < shown.size(); ++k) {
    // With 30 ms ticks, an interval under 15 ms counts. The loop runs to the end of the run, so
    // hurried frames long after the stall are counted as well.
    hurried += Milliseconds(shown[k] - shown[k - 1]).count() < tickMilliseconds / 2 ? 1 : 0;
  }
  std::printf(" ms\nframes after the stall that came less than half a tick after the one "
              "before: %d\n",
              hurried);
}

} // namespace

int Platform::applicationMain(InstanceHandle instance) {
  // Installed before the run, so that the game finds this core, with its own frame(), as the
  // program's core.
  installProgramCore(&pacingCore);
  pacingCore.run(instance);
  return 0;
}

int main(int argc, char** argv) {
  // Options without a value are dealt with first, then --p99-target, which takes a fraction;
  // whatever is left must be followed by a whole number.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (argument == "--list") {
      options.list = true;
      continue;
    }
    if (argument == "--play") {
      options.play = true;
      continue;
    }
    if (argument == "--p99-target") {
      char* end = nullptr;
      const double milliseconds = i + 1 < argc ? std::strtod(argv[i + 1], &end) : 0;
      // end stays null when no argument follows, and equals the argument's start when it holds no
      // number. Writing !(milliseconds > 0) refuses NaN too, as a comparison with NaN is false.
      if (end == nullptr || *end != '\0' || end == argv[i + 1] || !(milliseconds > 0)) {
        std::fprintf(stderr, "rukato-pacing: --p99-target needs a number of milliseconds\n");
        return 2;
      }
      options.p99Target = milliseconds;
      ++i;
      continue;
    }
    long value = 0;
    // The number is read before the option's name is looked at, so an unknown option without a
    // number gets this message and not the one for unknown options.
    if (i + 1 >= argc || !parseNumber(argv[i + 1], value) || value < 0) {
      std::fprintf(stderr, "rukato-pacing: %s needs a number (see --help)\n", argv[i]);
      return 2;
    }
    ++i;
    if (argument == "--ticks") {
      options.ticks = value;
    } else if (argument == "--stall-at") {
      options.stallAt = value;
    } else if (argument == "--stall-ms") {
      options.stallMilliseconds = value;
    } else {
      // i has already moved on to the value, so the option's name is one back.
      std::fprintf(stderr, "rukato-pacing: unknown option %s (see --help)\n", argv[i - 1]);
      return 2;
    }
  }

  // Returns when the game has ended. The reports are printed after that, so the printing cannot
  // delay a frame.
  Platform::applicationMain(Emulated::moduleInstance());

  if (const char* launched = std::getenv("RUKATO_LAUNCHED_AT");
      launched && !pacingCore.shown.empty()) {
    long launchMicroseconds = 0;
    // A value that is not a plain whole number, such as one with the dot left in, just leaves this
    // line out.
    if (parseNumber(launched, launchMicroseconds)) {
      const auto first = std::chrono::duration_cast<std::chrono::microseconds>(
                             pacingCore.firstShownWallClock.time_since_epoch())
                             .count();
      std::printf("first frame shown %.2f ms after the launch\n",
                  static_cast<double>(first - launchMicroseconds) / 1000.0);
    }
  }
  // A stall moves the grid, so a run with one only reports how it resumed.
  if (options.stallAt) {
    // A run with a stall ends here with 0: neither the p99 target nor the list is looked at.
    reportStall(pacingCore.shown, *options.stallAt);
    return 0;
  }
  const std::optional<double> p99 = reportPacing(pacingCore, options.list);
  if (options.play) {
    std::printf("frames of play held for want of the focus: %ld\n", pacingCore.heldFrames);
  }
  if (options.p99Target) {
    // Too few frames give no p99, and that counts as missed. A p99 equal to the target is missed
    // as well, and the exit code is then 1.
    const bool met = p99 && *p99 < *options.p99Target;
    std::printf("target: p99 lateness under %g ms: %s\n", *options.p99Target,
                met ? "met" : "missed");
    return met ? 0 : 1;
  }
  return 0;
}
