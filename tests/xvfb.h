// A private X server for the tests that need a real display: Xvfb on a
// display number nobody uses, started by scripts/xvfb-server as every test
// and measurement starts it, with what the tests do to it — screenshots,
// window lookups and geometry, window properties, keyboard focus, close
// requests as a window manager sends them, and keys through xdotool — and
// small helpers to run programs (never through a shell) against it.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

struct _XDisplay;

namespace XvfbHarness {

using namespace std::chrono_literals;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels; // 0x00RRGGBB, top row first

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

struct WindowGeometry {
  int x = 0; // the window's top-left corner on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  bool viewable = false; // mapped, and all its ancestors too
};

using WindowId = unsigned long;

// Runs a program found on PATH with these arguments (the first is the
// program) and extra "NAME=value" environment entries, which replace
// inherited ones of the same name; waits for it. Its exit code, or -1 when
// it could not be started or did not exit normally.
int runProgram(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});

// A program running beside the test. Killed (SIGKILL) and reaped when the
// object goes, if still running; it also dies with the test process.
class ChildProcess {
public:
  ChildProcess(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment = {});
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  bool started() const { return pid > 0; }
  pid_t processId() const { return pid; }
  void signal(int signalNumber) const;
  // The wait status once it has ended within the time; empty while it runs.
  std::optional<int> wait(std::chrono::milliseconds timeout);

private:
  pid_t pid = -1;
  std::optional<int> status;
};

class XvfbServer {
public:
  // Whether Xvfb is installed; tests skip without it.
  static bool installed();

  // Starts a server with one screen of this size and 24-bit colour, and
  // waits until it accepts connections; running() tells whether it came up.
  explicit XvfbServer(int width = 1280, int height = 1024);
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  // Stops the server.
  ~XvfbServer();
  // Kills the server at once (SIGKILL), as a crash would; our own
  // connection goes first.
  void crash();

  // The one server of this process, never stopped before the process ends
  // (it ends with it). For tests that open SDL in their own process: SDL
  // keeps its connection until the very end of the program, and a server
  // gone before that would make Xlib end the process.
  static XvfbServer& shared();

  bool running() const { return connection != nullptr; }
  const std::string& display() const { return displayName; }
  // For child processes: DISPLAY, the x11 video driver for SDL.
  std::vector<std::string> environment() const;
  // The same for SDL in this process; call before the first SDL call.
  void useInThisProcess() const;

  int screenWidth() const;
  int screenHeight() const;
  WindowId rootWindow() const;

  // The first window, in stacking order from the root down, with exactly
  // this title; waits for one up to the timeout. 0 when there is none.
  WindowId findWindow(const std::string& title, std::chrono::milliseconds timeout = 5s) const;
  std::string title(WindowId window) const;
  // The window's WM_CLASS: its instance name, then its class name; two
  // empty strings when it has none.
  std::pair<std::string, std::string> windowClass(WindowId window) const;
  std::optional<WindowGeometry> geometry(WindowId window) const;
  // Waits until the window is viewable; false when it is not in time.
  bool waitUntilViewable(WindowId window, std::chrono::milliseconds timeout = 5s) const;
  // A property of 32-bit items (CARDINAL, WINDOW, WM_SIZE_HINTS ...).
  std::vector<long> property(WindowId window, const char* name) const;

  Image screenshot() const;
  Image capture(int x, int y, int width, int height) const;

  // Gives the window the keyboard focus and waits until the server has it.
  void focus(WindowId window) const;
  WindowId focusedWindow() const;
  // A plain window of another client (the harness itself), mapped: a place
  // to move the focus to that belongs to no program under test.
  WindowId openOtherWindow(int x, int y, int width, int height) const;
  // What a window manager sends when the user clicks the close box:
  // WM_PROTOCOLS with WM_DELETE_WINDOW.
  void requestClose(WindowId window) const;

  // Keys as the XTEST extension sends them, to whichever window has the
  // focus; X key names such as "space", "Escape", "Left", "a", "F1".
  bool keyDown(const std::string& key) const;
  bool keyUp(const std::string& key) const;
  // Down and at once up again: enough for key messages, too quick for a
  // game that polls the key state once a frame. holdKey keeps it down.
  bool tapKey(const std::string& key) const;
  bool holdKey(const std::string& key, std::chrono::milliseconds duration) const;

private:
  bool xdotool(const std::vector<std::string>& arguments) const;

  pid_t serverPid = -1;
  std::string displayName;
  _XDisplay* connection = nullptr;
};

} // namespace XvfbHarness
