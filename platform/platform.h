// The seam between the game and its operating system: the few operations the
// framework and the game need, in our own names and types, with the
// semantics of the Windows calls they are named after. The Win32 backend
// implements them on the Windows API itself; platform/emulated implements
// them once for every other backend, on a small driver (sdl2, headless).
// Nothing outside platform/ includes an SDL or Windows header.
#pragma once

#include "platform/virtualkey.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace Platform {

// Opaque handles. A backend gives them meaning; the game only passes them on.
struct Instance;
struct Window;
struct DeviceContext;
struct Bitmap;
using InstanceHandle = Instance*;
using WindowHandle = Window*;
using DeviceContextHandle = DeviceContext*;
using BitmapHandle = Bitmap*;

// ---- Program -------------------------------------------------------------

// Defined by the game: the backend's native entry point calls it once with
// the module instance and shuts the backend down once it has returned. The
// program then ends with status 1 when it returned applicationFailed (the
// game could not run at all), and with 0 whatever else it returned.
int applicationMain(InstanceHandle instance);
inline constexpr int applicationFailed = 1;

// The wall clock in seconds.
std::uint32_t clockSeconds();

// The ranking server's scheme and host (and path) the player chose when
// starting the program, without a slash at its end; empty when none was
// chosen, and the game opens its own.
const char* chosenRankingAddress();

// Tells the user of a fault that ends the program, in one line: on
// standard error, or where a program has none (Windows), in a message box.
void reportFailure(const char* text);

// Tells the user of a fault the program goes on after (a save that
// failed), in one line: on standard error, and on Windows, where a program
// started from Explorer has none, in a message box as well.
void reportProblem(const char* text);

// ---- Windows, timers and the message loop ---------------------------------

enum class WindowMessage {
  destroy, // the window is gone (closed by the user or the system)
  keyDown, // a key went down while the window had the keyboard focus
  timer,   // a timer of the window fired; the parameter is its id
};

// Called on the thread running the message loop for each message of a
// window of that class; the system's default handling follows.
using WindowProcedure = void (*)(WindowHandle window, WindowMessage message,
                                 std::uintptr_t parameter);

struct WindowClass {
  const char* name;
  WindowProcedure procedure;
  InstanceHandle instance;
  const char* iconName; // icon group resource of the instance; null: the
                        // system's application icon
};

// Registers a class by name; a name (compared without regard to case)
// registered already keeps its first class.
void registerWindowClass(const WindowClass& windowClass);

// A new, hidden window of a registered class with an overlapped
// (resizable) frame of the given outer size; null when it cannot be made,
// and lastWindowError then says why in the system's words.
WindowHandle createWindow(InstanceHandle instance, const char* className, const char* title, int x,
                          int y, int width, int height);
std::string lastWindowError();

// Operations on a window; each does nothing to a window that is gone.
void setWindowTitle(WindowHandle window, const char* text);

inline constexpr unsigned positionNoSize = 0x0001;   // SWP_NOSIZE
inline constexpr unsigned positionNoZOrder = 0x0004; // SWP_NOZORDER

// Outer position and size.
void setWindowPosition(WindowHandle window, int x, int y, int width, int height, unsigned flags);

// An overlapped frame, or a fixed border with caption, system menu and
// minimize box.
void setWindowResizable(WindowHandle window, bool resizable);

struct Rectangle {
  int left;
  int top;
  int right;
  int bottom;
};

// The outer rectangle in screen coordinates.
Rectangle windowRectangle(WindowHandle window);

// Whether the window has the keyboard focus and is not minimised: the player
// is looking at it, and its keys reach the program. False for a null or
// closed window.
bool windowHasFocus(WindowHandle window);

enum class SystemMetric {
  borderWidth,      // SM_CXBORDER
  borderHeight,     // SM_CYBORDER
  captionHeight,    // SM_CYCAPTION
  fullScreenWidth,  // SM_CXFULLSCREEN
  fullScreenHeight, // SM_CYFULLSCREEN
};

// The frame around a client area, and the screen's working area.
int systemMetric(SystemMetric metric);

inline constexpr int showHide = 0;   // SW_HIDE
inline constexpr int showNormal = 1; // SW_SHOWNORMAL

// Show or hide, then repaint at once.
void showWindow(WindowHandle window, int showCommand);

// A periodic timer that posts timer messages to the window; like a Windows
// timer at most one stays pending, and starting it again restarts it.
// Returns a non-zero id, or 0 when it cannot be started.
unsigned startTimer(WindowHandle window, unsigned id, unsigned milliseconds);
void stopTimer(WindowHandle window, unsigned id);

// Dispatches messages until a quit request, and returns the code given to
// postQuit; 0 when the system ends the program (a signal, a lost display).
int runMessageLoop();

// Asks the running (or the next) message loop to return with this code,
// once the messages already posted have been dispatched.
void postQuit(int code);

// ---- Drawing -------------------------------------------------------------

// The window's device context, or the screen's for a null window. Drawing
// into a window's context shows up when it is released.
DeviceContextHandle windowDeviceContext(WindowHandle window);
void releaseDeviceContext(WindowHandle window, DeviceContextHandle context);

// An off-screen context into which a bitmap is selected; selectBitmap
// returns the bitmap it replaces.
DeviceContextHandle createMemoryDeviceContext(DeviceContextHandle compatible);
BitmapHandle selectBitmap(DeviceContextHandle context, BitmapHandle bitmap);
void deleteDeviceContext(DeviceContextHandle context);

// The information header (BITMAPINFOHEADER) that opens a DIB's information
// block, before its colour table; little-endian, as on every system the
// game runs on. In a bitmap file it sits 14 bytes in, so it is read and
// written by copy, never through a cast pointer.
struct BitmapInfoHeader {
  std::uint32_t size; // bitmapInfoHeaderSize
  std::int32_t width;
  std::int32_t height; // positive: bottom-up rows
  std::uint16_t planes;
  std::uint16_t bitCount;
  std::uint32_t compression; // 0 (BI_RGB): not compressed
  std::uint32_t sizeImage;
  std::int32_t xPelsPerMeter;
  std::int32_t yPelsPerMeter;
  std::uint32_t colorsUsed; // 0: every colour of the depth
  std::uint32_t colorsImportant;
};
inline constexpr std::size_t bitmapInfoHeaderSize = sizeof(BitmapInfoHeader);
static_assert(bitmapInfoHeaderSize == 40);
static_assert(std::endian::native == std::endian::little);

// The header at the start of an information block; all zero for none.
inline BitmapInfoHeader readBitmapInfoHeader(const std::uint8_t* info) {
  BitmapInfoHeader header{};
  if (info != nullptr) {
    std::memcpy(&header, info, bitmapInfoHeaderSize);
  }
  return header;
}

// A device bitmap of the size its information header gives (CreateDIBitmap
// without initialisation); deleteBitmap frees it.
BitmapHandle createDeviceBitmap(DeviceContextHandle context, const std::uint8_t* infoHeader);
void deleteBitmap(BitmapHandle bitmap);

inline constexpr unsigned colorsFromTable = 0;   // DIB_RGB_COLORS
inline constexpr unsigned colorsFromPalette = 1; // DIB_PAL_COLORS

// The ternary raster operations of the blits.
inline constexpr std::uint32_t ropSourceCopy = 0x00CC0020;  // SRCCOPY: d = s
inline constexpr std::uint32_t ropSourceAnd = 0x008800C6;   // SRCAND: d = d AND s
inline constexpr std::uint32_t ropSourcePaint = 0x00EE0086; // SRCPAINT: d = d OR s
inline constexpr std::uint32_t ropBlackness = 0x00000042;   // BLACKNESS: d = black
inline constexpr std::uint32_t ropWhiteness = 0x00FF0062;   // WHITENESS: d = white

// StretchDIBits: the source rectangle of a bottom-up DIB, its y counted
// from the bottom row, scaled to the destination rectangle and combined by
// a raster operation. `info` is the DIB information block (header, then
// colour table).
void stretchDeviceIndependentBits(DeviceContextHandle context, int xDest, int yDest, int destWidth,
                                  int destHeight, int xSrc, int ySrc, int srcWidth, int srcHeight,
                                  const std::uint8_t* pixels, const std::uint8_t* info,
                                  unsigned usage, std::uint32_t rop);

// ---- Input ---------------------------------------------------------------

// Whether the key with this Windows virtual-key code (VirtualKey) is down
// now. Only while one of our windows has the keyboard focus; otherwise no
// key is reported down.
bool isKeyDown(int virtualKey);

struct JoystickCapabilities {
  unsigned xMin;
  unsigned xMax;
  unsigned yMin;
  unsigned yMax;
};

struct JoystickPosition {
  unsigned x;
  unsigned y;
  unsigned buttons; // bit 0 is button 1
};

// The axis ranges; false when there is no such joystick.
bool joystickCapabilities(unsigned joystickId, JoystickCapabilities& result);

// The stick now; false when it cannot be read (unplugged).
bool joystickPosition(unsigned joystickId, JoystickPosition& result);

// ---- Resources, shell, messages, files -------------------------------------

enum class ResourceType {
  bitmap,    // RT_BITMAP: a packed DIB
  iconGroup, // RT_GROUP_ICON
};

// The bytes of a resource of the instance, the name compared without regard
// to case; empty when there is none. The bytes live as long as the program.
std::span<const std::uint8_t> findResource(InstanceHandle instance, const char* name,
                                           ResourceType type);

// Has the system's browser open the address; the game goes on at once.
void openAddress(WindowHandle owner, const char* address);

// Posts `body` to the http or https `address` as application/octet-stream,
// the one request of WinHttpSendRequest and WinHttpReceiveResponse with
// WinHttpSetTimeouts: the caller waits for it, at most `timeoutMilliseconds`
// from the call to the answer's last byte. Gives the answer's body (at most
// postAnswerLimit bytes) when the server answered 201 Created; none for any
// other status, an unreachable server, a timeout, or a system without an HTTP
// client (a headless run, which only records the request).
inline constexpr std::size_t postAnswerLimit = 4096;
std::optional<std::string> postBytes(const char* address, std::span<const std::uint8_t> body,
                                     unsigned timeoutMilliseconds);

// A modal message with an OK button.
void showMessageBox(WindowHandle owner, const char* text, const char* caption);

// Has the player's screen reader say one short line about what the window
// shows now, after what it is saying already; the picture itself is never
// read. Windows has no such call: the emulated backends hand the line to
// their driver (the browser's page reads it out), and where no screen
// reader can be reached (the SDL desktop, the Win32 backend) nothing is
// said.
void announce(WindowHandle window, const char* text);

// The first `readLimit` bytes of the file, which may be a link to one; none
// when there is no such file, it cannot be read or it is no regular file (a
// FIFO, a device: refused at once, never waited on).
std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::size_t readLimit);

// Replaces the file by these bytes so that a crash, a kill or a full disk
// at any moment leaves the old file or the new one, whole. False when the
// new file could not be stored.
bool replaceFile(const char* path, std::span<const std::uint8_t> bytes);

// What updateFile did: whether the new bytes are stored, and when not, why,
// in words for the player.
struct FileUpdate {
  bool stored = false;
  std::string failure;
};
using FileChange = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> current)>;

// CryptFile::update: reads the file and replaces it, as replaceFile does,
// by what `change` makes of its current bytes (at most `readLimit` of them;
// none when there is no file), in one step against every other program
// updating the same file this way. Waits a short while at most for such a
// program, then goes ahead; when another program replaced the file in the
// meantime all the same, `change` is called again on what that program
// left (a few times at most), so that what is stored is always made from
// the bytes that it takes the place of. A file that is there but cannot be
// read is never replaced.
FileUpdate updateFile(const char* path, std::size_t readLimit, const FileChange& change);

} // namespace Platform
