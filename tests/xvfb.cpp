/*
 * Starts an X server and other programs as child processes, and drives and reads that server over
 * an Xlib connection of its own. The children that runProgram, ChildProcess and XvfbServer start
 * come from spawn, and the waits with a time limit on a child go through waitFor. An XvfbServer
 * counts as running while its connection is set, and most calls answer empty, 0 or false without
 * one. Requests to the server are asynchronous, so calls whose effect matters sync or poll until
 * it shows. Keys take another way: they go through xdotool, a separate program given the server's
 * DISPLAY.
 */
#include "tests/xvfb.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace XvfbHarness {

namespace {

constexpr auto serverStartTimeout = 20s;
// Also bounds how long ~ChildProcess waits to reap a child it has killed.
constexpr auto serverStopTimeout = 5s;
constexpr auto pollInterval = 10ms;

// The extra entries go in first, then each inherited one whose name they don't already set.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> result = extra;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view inherited(*entry);
    // The '=' stays part of the name, so an extra "DISPLAY=:5" replaces an inherited "DISPLAY=:0"
    // but leaves "DISPLAY_X=1" alone.
    const std::string_view name = inherited.substr(0, inherited.find('=') + 1);
    const bool replaced = std::any_of(extra.begin(), extra.end(), [name](const std::string& own) {
      return std::string_view(own).substr(0, name.size()) == name;
    });
    if (!replaced) {
      result.emplace_back(inherited);
    }
  }
  return result;
}

// The pointers lead into the strings themselves, so the vector passed in must outlive the result
// and stay unchanged while it is in use.
std::vector<char*> nullTerminated(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& text : strings) {
    pointers.push_back(text.data());
  }
  pointers.push_back(nullptr);
  return pointers;
}

// fork and exec, so that the child can ask to die with the test process
// (PR_SET_PDEATHSIG); everything the child needs is prepared before the
// fork, and the child only makes system calls.
pid_t spawn(std::vector<std::string> arguments, const std::vector<std::string>& environment,
            int deathSignal, bool quiet) {
  if (arguments.empty()) {
    return -1;
  }
  std::vector<std::string> variables = mergedEnvironment(environment);
  std::vector<char*> argv = nullTerminated(arguments);
  std::vector<char*> envp = nullTerminated(variables);
  // Taken before the fork, so that the child has the parent's id to compare with.
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid != 0) {
    return pid;
  }
  // The setting outlasts the exec. Linux ties it to the thread that forked, so a child started
  // from a short-lived thread gets the signal when that thread ends.
  prctl(PR_SET_PDEATHSIG, deathSignal);
  // If the parent died between fork and prctl, no death signal will come any more. The child then
  // has another parent id and must leave by itself.
  if (getppid() != parent) {
    _exit(127);
  }
  if (quiet) {
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
  }
  execvpe(argv[0], argv.data(), envp.data());
  // Reached only when the exec failed. _exit skips the exit handlers and stdio buffers copied from
  // the test process. The parent sees an ordinary exit with code 127, and spawn has already
  // returned a valid pid.
  _exit(127);
}

// Gives the raw wait status once the child has ended, nothing when the time is up, and -1 when
// waitpid fails, for instance because the child was already reaped. It looks before it checks the
// clock, so a zero timeout still asks once.
std::optional<int> waitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t result = waitpid(pid, &status, WNOHANG);
    if (result == pid) {
      return status;
    }
    if (result < 0 && errno != EINTR) {
      return -1;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return std::nullopt;
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

// On the harness's own connections an X error (a window that went away
// between two calls, say) is an answer, not a reason to end the test
// process. Errors of any other connection, SDL's among them, keep Xlib's
// default handling: they end the process, as they would end the game.
// Kept for the whole process: SDL may still report errors while the
// program's static objects are being destroyed.
std::vector<Display*>& harnessConnections() {
  static auto* connections = new std::vector<Display*>;
  return *connections;
}
XErrorHandler defaultXErrorHandler = nullptr;

// Returning 0 drops the error; the Xlib call that caused it then reports failure through its own
// result, which the callers here check.
int onXError(Display* display, XErrorEvent* error) {
  const std::vector<Display*>& own = harnessConnections();
  if (std::find(own.begin(), own.end(), display) != own.end() || defaultXErrorHandler == nullptr) {
    return 0;
  }
  return defaultXErrorHandler(display, error);
}

void installXErrorHandler() {
  // A second XSetErrorHandler would return onXError itself as the previous handler, and onXError
  // would then call itself without end.
  static bool installed = false;
  if (!installed) {
    defaultXErrorHandler = XSetErrorHandler(onXError);
    installed = true;
  }
}

Atom atom(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// An absent property, one whose items are not 8 bits wide, and a window that has gone all give an
// empty string.
std::string utf8Property(Display* display, Window window, const char* name) {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::string text;
  // The length is counted in 4-byte units, hence LONG_MAX / 4: the whole property comes in one
  // call.
  if (XGetWindowProperty(display, window, atom(display, name), 0, LONG_MAX / 4, False,
                         AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 8) {
      text.assign(reinterpret_cast<const char*>(data), count);
    }
    XFree(data);
  }
  return text;
}

// Searches depth first and returns 0 when nothing matches. The parent's own title is not compared,
// only those below it.
WindowId findInTree(Display* display, Window parent, const std::string& title) {
  Window root = 0;
  Window parentOfParent = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  // The window may have gone since its parent was listed; that counts as no match, and the search
  // goes on with its siblings.
  if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) == 0) {
    return 0;
  }
  WindowId found = 0;
  // XQueryTree lists children from bottom to top. Counting i from count down to 1 and using i - 1
  // keeps the unsigned index from wrapping, also when there are no children.
  for (unsigned int i = count; i > 0 && found == 0; --i) { // topmost first
    const Window child = children[i - 1];
    std::string name = utf8Property(display, child, "_NET_WM_NAME");
    if (name.empty()) {
      name = utf8Property(display, child, "WM_NAME");
    }
    // A child is compared before its own subtree is searched, and that subtree before the next
    // sibling.
    found = name == title ? child : findInTree(display, child, title);
  }
  if (children != nullptr) {
    XFree(children);
  }
  return found;
}

// Scales one colour channel to 0..255, whatever its width. With mask 0xF800 the shift is 11 and
// the maximum 31, so a field of 16 becomes 16 * 255 / 31 = 131; an 8-bit field keeps its value.
unsigned channel(unsigned long pixel, unsigned long mask) {
  // Without a set bit the loop below would never find where to stop.
  if (mask == 0) {
    return 0;
  }
  unsigned shift = 0;
  while (((mask >> shift) & 1) == 0) {
    ++shift;
  }
  const unsigned long value = (pixel & mask) >> shift;
  const unsigned long maximum = mask >> shift;
  return static_cast<unsigned>(value * 255 / maximum);
}

} // namespace

int runProgram(const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment) {
  const pid_t pid = spawn(arguments, environment, SIGKILL, false);
  if (pid < 0) {
    return -1;
  }
  int status = 0;
  // Waits without a time limit; a signal that interrupts the wait only starts it again.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildProcess::ChildProcess(const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment)
    : pid(spawn(arguments, environment, SIGKILL, false)) {}

ChildProcess::~ChildProcess() {
  // An empty status means the child has not been reaped, so its pid still belongs to it. After
  // reaping, the system may give the number to another process, which must not be killed.
  if (pid > 0 && !status) {
    kill(pid, SIGKILL);
    waitFor(pid, serverStopTimeout);
  }
}

void ChildProcess::signal(int signalNumber) const {
  if (pid > 0 && !status) {
    kill(pid, signalNumber);
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  // A child can be reaped only once, so the status is kept and later calls return it at once.
  if (pid > 0 && !status) {
    status = waitFor(pid, timeout);
  }
  return status;
}

bool XvfbServer::installed() {
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "";
  while (!directories.empty()) {
    // Without a further colon the rest of the text is the last directory. For "/usr/bin:/bin" the
    // first round takes 8 characters and drops 9; the second takes 4 and drops 4, which ends the
    // loop.
    const std::size_t colon = std::min(directories.find(':'), directories.size());
    const std::string candidate = std::string(directories.substr(0, colon)) + "/Xvfb";
    if (colon > 0 && access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    directories.remove_prefix(std::min(colon + 1, directories.size()));
  }
  return false;
}

XvfbServer::XvfbServer(int width, int height) {
  installXErrorHandler();

  // The server script becomes Xvfb (the process is the server), which
  // chooses a free display number itself and writes it to this pipe once it
  // accepts connections.
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) {
    return;
  }
  // Only the read end is closed on exec. The write end must stay open in the child, which gets its
  // descriptor number as an argument.
  fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
  serverPid = spawn({RUKATO_XVFB_SERVER, std::to_string(pipeEnds[1]),
                     std::to_string(width) + "x" + std::to_string(height)},
                    {}, SIGTERM, true);
  // With our copy of the write end closed, read reports the end of the pipe if the server dies
  // early, instead of leaving us to wait out the whole timeout.
  close(pipeEnds[1]);

  std::string number;
  const auto end = std::chrono::steady_clock::now() + serverStartTimeout;
  // The number may arrive in pieces, so only the newline shows that it is complete. Each round
  // polls for just the time left.
  while (serverPid > 0 && number.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd readable{pipeEnds[0], POLLIN, 0};
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
      break;
    }
    char buffer[16];
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got <= 0) {
      break;
    }
    number.append(buffer, static_cast<std::size_t>(got));
  }
  close(pipeEnds[0]);
  // The connection stays null, so running() is false, but serverPid is kept and the destructor
  // still stops the process.
  if (number.find('\n') == std::string::npos) {
    return;
  }
  number.resize(number.find('\n'));
  displayName = ':';
  displayName += number;
  connection = XOpenDisplay(displayName.c_str());
  if (connection != nullptr) {
    harnessConnections().push_back(connection);
  }
}

XvfbServer::~XvfbServer() {
  if (connection != nullptr) {
    // Taken off the list before closing, since a later connection could get the same address and
    // have its errors swallowed. The connection closes before the server stops, because Xlib ends
    // the process when it finds its server gone.
    std::erase(harnessConnections(), connection);
    XCloseDisplay(connection);
  }
  if (serverPid > 0) {
    kill(serverPid, SIGTERM);
    // Any answer from waitFor, an error included, ends the matter; only a timeout leads to
    // SIGKILL.
    if (!waitFor(serverPid, serverStopTimeout)) {
      kill(serverPid, SIGKILL);
      waitFor(serverPid, serverStopTimeout);
    }
  }
}

// Resets both members, so the destructor has nothing left to do. The display name stays, and
// environment() goes on naming the dead server.
void XvfbServer::crash() {
  if (connection != nullptr) {
    std::erase(harnessConnections(), connection);
    XCloseDisplay(connection);
    connection = nullptr;
  }
  if (serverPid > 0) {
    kill(serverPid, SIGKILL);
    waitFor(serverPid, serverStopTimeout);
    serverPid = -1;
  }
}

XvfbServer& XvfbServer::shared() {
  // Held by a pointer that is never deleted, so the destructor does not run; the server goes by
  // the death signal that spawn set.
  static XvfbServer* server = new XvfbServer();
  return *server;
}

std::vector<std::string> XvfbServer::environment() const {
  return {"DISPLAY=" + displayName, "SDL_VIDEODRIVER=x11"};
}

void XvfbServer::useInThisProcess() const {
  // Programs started later inherit these variables too, as mergedEnvironment reads the same
  // environment.
  setenv("DISPLAY", displayName.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
}

int XvfbServer::screenWidth() const {
  return running() ? DisplayWidth(connection, DefaultScreen(connection)) : 0;
}

// Needs a running server, as the macro reads the connection itself.
WindowId XvfbServer::rootWindow() const {
  return DefaultRootWindow(connection);
}

int XvfbServer::screenHeight() const {
  return running() ? DisplayHeight(connection, DefaultScreen(connection)) : 0;
}

// Searches at least once, even with a zero timeout, and starts again from the root each time, as
// windows may come and go in between.
WindowId XvfbServer::findWindow(const std::string& title, std::chrono::milliseconds timeout) const {
  if (!running()) {
    return 0;
  }
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const WindowId found = findInTree(connection, DefaultRootWindow(connection), title);
    if (found != 0 || std::chrono::steady_clock::now() >= end) {
      return found;
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

std::string XvfbServer::title(WindowId window) const {
  const std::string name = utf8Property(connection, window, "_NET_WM_NAME");
  return name.empty() ? utf8Property(connection, window, "WM_NAME") : name;
}

std::pair<std::string, std::string> XvfbServer::windowClass(WindowId window) const {
  XClassHint hint{};
  if (!running() || XGetClassHint(connection, window, &hint) == 0) {
    return {};
  }
  std::pair<std::string, std::string> names{hint.res_name != nullptr ? hint.res_name : "",
                                            hint.res_class != nullptr ? hint.res_class : ""};
  XFree(hint.res_name);
  XFree(hint.res_class);
  return names;
}

std::optional<WindowGeometry> XvfbServer::geometry(WindowId window) const {
  XWindowAttributes attributes{};
  if (!running() || XGetWindowAttributes(connection, window, &attributes) == 0) {
    return std::nullopt;
  }
  int x = 0;
  int y = 0;
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a window manager's frame.
  // Translating the window's own (0, 0) to the root gives its place on the screen.
  XTranslateCoordinates(connection, window, DefaultRootWindow(connection), 0, 0, &x, &y, &child);
  return WindowGeometry{x, y, attributes.width, attributes.height,
                        attributes.map_state == IsViewable};
}

// A window that does not exist, or a server that is not running, counts as not viewable, so the
// call lasts the full timeout.
bool XvfbServer::waitUntilViewable(WindowId window, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::optional<WindowGeometry> shape = geometry(window);
    if (shape && shape->viewable) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= end) {
      return false;
    }
    std::this_thread::sleep_for(pollInterval);
  }
}

std::vector<long> XvfbServer::property(WindowId window, const char* name) const {
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (running() &&
      XGetWindowProperty(connection, window, atom(connection, name), 0, LONG_MAX / 4, False,
                         AnyPropertyType, &type, &format, &count, &remaining, &data) == Success &&
      data != nullptr) {
    if (format == 32) { // Xlib hands 32-bit items over as longs
      const long* values = reinterpret_cast<const long*>(data);
      items.assign(values, values + count);
    }
    XFree(data);
  }
  return items;
}

Image XvfbServer::screenshot() const {
  return capture(0, 0, screenWidth(), screenHeight());
}

// The rectangle must lie within the screen: the server refuses any other, and the image comes back
// empty, with width and height 0.
Image XvfbServer::capture(int x, int y, int width, int height) const {
  Image image;
  if (!running() || width <= 0 || height <= 0) {
    return image;
  }
  XImage* shot =
      XGetImage(connection, DefaultRootWindow(connection), x, y, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (shot == nullptr) {
    return image;
  }
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  for (int row = 0; row < height; ++row) {
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(shot, column, row);
      // Channels of 0x12, 0x34 and 0x56 make 0x123456, whatever pixel layout the screen uses.
      image.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(column)] = channel(pixel, shot->red_mask) << 16 |
                                                       channel(pixel, shot->green_mask) << 8 |
                                                       channel(pixel, shot->blue_mask);
    }
  }
  XDestroyImage(shot);
  return image;
}

// The server refuses the focus to a window that is not viewable, and that error is dropped. The
// wait then ends after two seconds without a word, so a caller that must be sure checks
// focusedWindow().
void XvfbServer::focus(WindowId window) const {
  if (!running()) {
    return;
  }
  XSetInputFocus(connection, window, RevertToPointerRoot, CurrentTime);
  XSync(connection, False);
  const auto end = std::chrono::steady_clock::now() + 2s;
  while (focusedWindow() != window && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(pollInterval);
  }
}

WindowId XvfbServer::focusedWindow() const {
  Window focused = 0;
  int revert = 0;
  if (running()) {
    XGetInputFocus(connection, &focused, &revert);
  }
  return focused;
}

// Nothing here destroys the window; it lasts until the server closes it along with the harness's
// connection.
WindowId XvfbServer::openOtherWindow(int x, int y, int width, int height) const {
  if (!running()) {
    return 0;
  }
  const int screen = DefaultScreen(connection);
  const Window window =
      XCreateSimpleWindow(connection, DefaultRootWindow(connection), x, y,
                          static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                          BlackPixel(connection, screen), WhitePixel(connection, screen));
  XStoreName(connection, window, "another program");
  XMapWindow(connection, window);
  XSync(connection, False);
  waitUntilViewable(window);
  return window;
}

void XvfbServer::requestClose(WindowId window) const {
  if (!running()) {
    return;
  }
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = atom(connection, "WM_PROTOCOLS");
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(atom(connection, "WM_DELETE_WINDOW"));
  event.xclient.data.l[1] = CurrentTime;
  // With an empty event mask the message goes to the client that created the window. It is only a
  // request: the program decides whether to close.
  XSendEvent(connection, window, False, NoEventMask, &event);
  XSync(connection, False);
}

bool XvfbServer::keyDown(const std::string& key) const {
  return xdotool({"keydown", key});
}

bool XvfbServer::keyUp(const std::string& key) const {
  return xdotool({"keyup", key});
}

bool XvfbServer::tapKey(const std::string& key) const {
  return xdotool({"key", key});
}

// The key is down for somewhat longer than the duration, since starting xdotool for the release
// takes time too.
bool XvfbServer::holdKey(const std::string& key, std::chrono::milliseconds duration) const {
  if (!keyDown(key)) {
    return false;
  }
  std::this_thread::sleep_for(duration);
  return keyUp(key);
}

// Waits for xdotool to finish, so successive keys arrive in the order of the calls. A missing
// xdotool exits with 127 and gives false.
bool XvfbServer::xdotool(const std::vector<std::string>& arguments) const {
  std::vector<std::string> command{"xdotool"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return running() && runProgram(command, environment()) == 0;
}

} // namespace XvfbHarness
