// rukato-blank-window: the smallest SDL program that does what the game
// does on screen, for bench/scripts/cost-at-rest to compare the game's CPU time,
// memory and start-up with. It opens a 480 x 640 window and presents a blank
// frame every 30 ms on the monotonic clock, the first one tick after the
// window is shown, as the game's frame timer does; it draws through the
// window surface without OpenGL, as the game's backend does.
//
//   rukato-blank-window [--frames N] [--scale N | --full-screen]
//     --frames N      stop after N frames (default: run until closed, SIGINT
//                     or SIGTERM)
//     --scale N       a window N times as wide and high (default 1)
//     --full-screen   the whole display, borderless, as the game's F11
//
// With RUKATO_LAUNCHED_AT set to the launch moment in microseconds since the
// epoch, it prints how long after the launch the first frame was shown. With
// --frames it prints at the end how late the frames after the first were
// shown, as rukato-pacing does for the game.
#include "bench/programs/lateness.h"
#include "game/screen.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int width = Screen::width;
constexpr int height = Screen::height;
constexpr auto tick = std::chrono::milliseconds(30);

void reportFirstFrame() {
  const char* launched = std::getenv("RUKATO_LAUNCHED_AT");
  if (launched == nullptr) {
    return;
  }
  const long long launchMicroseconds = std::atoll(launched);
  const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  std::printf("first frame shown %.2f ms after the launch\n",
              static_cast<double>(now - launchMicroseconds) / 1000.0);
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  long frameLimit = -1;
  int scale = 1;
  Uint32 flags = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--frames" && i + 1 < argc) {
      frameLimit = std::atol(argv[++i]);
    } else if (argument == "--scale" && i + 1 < argc) {
      scale = std::max(1, std::atoi(argv[++i]));
    } else if (argument == "--full-screen") {
      flags = SDL_WINDOW_FULLSCREEN_DESKTOP;
    } else {
      std::fprintf(stderr, "usage: rukato-blank-window [--frames N] [--scale N | --full-screen]\n");
      return 2;
    }
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "rukato-blank-window: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("blank window", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                       width * scale, height * scale, flags);
  if (window == nullptr) {
    std::fprintf(stderr, "rukato-blank-window: %s\n", SDL_GetError());
    SDL_Quit();
    return 1;
  }

  Clock::time_point deadline = Clock::now() + tick;
  long frames = 0;
  std::vector<Clock::time_point> shown;
  bool running = true;
  while (running && (frameLimit < 0 || frames < frameLimit)) {
    const Clock::time_point now = Clock::now();
    if (now < deadline) {
      const auto wait = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>(wait.count())) == 1) {
        running = event.type != SDL_QUIT;
      }
      continue;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface != nullptr) {
      SDL_FillRect(surface, nullptr, 0);
      SDL_UpdateWindowSurface(window);
    }
    if (frames > 0 && frameLimit > 0) {
      shown.push_back(Clock::now());
    }
    if (frames++ == 0) {
      reportFirstFrame();
    }
    deadline += tick;
    if (deadline <= Clock::now()) {
      deadline = Clock::now() + tick;
    }
  }
  SDL_DestroyWindow(window);
  SDL_Quit();
  if (shown.size() >= 3) {
    const double tickMilliseconds = std::chrono::duration<double, std::milli>(tick).count();
    const std::vector<double> lateness = Bench::latenessOf(shown, tickMilliseconds);
    std::printf("frames 1 to %zu: lateness of the shown frames against the 30 ms grid: p50 %.3f "
                "ms, p99 %.3f ms, max %.3f ms\n",
                shown.size(), Bench::percentile(lateness, 0.50), Bench::percentile(lateness, 0.99),
                *std::max_element(lateness.begin(), lateness.end()));
  }
  return 0;
}
