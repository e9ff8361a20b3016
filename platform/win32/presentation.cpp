/*
 * Keeps a record for each noted window and answers questions of scale and full screen from it. The
 * scale is worked out before the window exists, from its outer size less the fixed frame, and
 * noteNewWindow then stores it with the client size. The toggle keys change the record and the
 * real window together, and mapContext reads the record to set up drawing. Windows without a
 * record are left alone.
 */
#include "platform/win32/presentation.h"

#include "platform/frames/framescale.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace Win32Backend {

namespace {

constexpr DWORD fullScreenStyle = WS_VISIBLE | WS_POPUP;
constexpr LPARAM altDown = 1 << 29;        // WM_SYSKEYDOWN: Alt is held
constexpr LPARAM wasAlreadyDown = 1 << 30; // a key's auto-repeat

// The picture means something only while fullScreen is true. The windowed style and rectangle are
// what leaveFullScreen puts back.
struct ShownWindow {
  HWND window = nullptr;
  PlatformFrames::Size client; // what the game asked for
  int scale = 1;
  bool fullScreen = false;
  PlatformFrames::ScaledPicture picture; // on the full screen
  LONG windowedStyle = 0;
  RECT windowedRectangle{};
};

int requestedScale = 1;
std::vector<ShownWindow> shownWindows;

// The pointer leads into the vector, so it holds only until a window is noted or forgotten.
ShownWindow* find(HWND window) {
  const auto found =
      std::find_if(shownWindows.begin(), shownWindows.end(),
                   [window](const ShownWindow& shown) { return shown.window == window; });
  return found != shownWindows.end() ? &*found : nullptr;
}

PlatformFrames::Size fixedFrame() {
  // Adjusting an empty rectangle leaves just the borders: -3 to 3 across and -26 to 3 down would
  // give a frame of 6 x 29.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, fixedStyle, FALSE, 0);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

PlatformFrames::Size clientOf(int width, int height) {
  const PlatformFrames::Size frame = fixedFrame();
  return {std::max(0, width - frame.width), std::max(0, height - frame.height)};
}

int scaleFor(PlatformFrames::Size client, POINT where) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (GetMonitorInfoA(MonitorFromPoint(where, MONITOR_DEFAULTTOPRIMARY), &monitor) == FALSE) {
    // Without a monitor to measure, a request of 0, the largest that fits, falls back to 1.
    return std::max(1, requestedScale);
  }
  const PlatformFrames::Size usable{monitor.rcWork.right - monitor.rcWork.left,
                                    monitor.rcWork.bottom - monitor.rcWork.top};
  const PlatformFrames::ChosenScale chosen =
      PlatformFrames::chooseWindowScale(requestedScale, client, fixedFrame(), usable);
  if (!chosen.doesNotFit.empty()) {
    std::fprintf(stderr, "%s\n", chosen.doesNotFit.c_str());
  }
  return chosen.scale;
}

void enterFullScreen(ShownWindow& shown) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // When the monitor cannot be read nothing has been changed yet, and the window simply stays
  // windowed.
  if (GetMonitorInfoA(MonitorFromWindow(shown.window, MONITOR_DEFAULTTONEAREST), &monitor) ==
      FALSE) {
    return;
  }
  const RECT& area = monitor.rcMonitor;
  // Style and rectangle are saved before the calls below overwrite them.
  shown.windowedStyle = GetWindowLongA(shown.window, GWL_STYLE);
  GetWindowRect(shown.window, &shown.windowedRectangle);
  shown.picture = PlatformFrames::fullScreenPicture(
      shown.client, {area.right - area.left, area.bottom - area.top});
  // Set before the window changes, because SetWindowPos can send messages to the window procedure
  // at once, and these must already find the full-screen state.
  shown.fullScreen = true;
  SetWindowLongA(shown.window, GWL_STYLE, static_cast<LONG>(fullScreenStyle));
  // SWP_FRAMECHANGED makes the system work the frame out again; without it the new style would not
  // fully show.
  SetWindowPos(shown.window, HWND_TOP, area.left, area.top, area.right - area.left,
               area.bottom - area.top, SWP_FRAMECHANGED | SWP_SHOWWINDOW);
  InvalidateRect(shown.window, nullptr, TRUE);
}

void leaveFullScreen(ShownWindow& shown) {
  shown.fullScreen = false;
  SetWindowLongA(shown.window, GWL_STYLE, shown.windowedStyle);
  const RECT& place = shown.windowedRectangle;
  SetWindowPos(shown.window, nullptr, place.left, place.top, place.right - place.left,
               place.bottom - place.top, SWP_FRAMECHANGED | SWP_NOZORDER | SWP_SHOWWINDOW);
  InvalidateRect(shown.window, nullptr, TRUE);
}

bool isFullScreenToggle(UINT message, WPARAM wParam, LPARAM lParam) {
  // Auto-repeat is ignored, or holding the key would flip the window back and forth.
  if ((lParam & wasAlreadyDown) != 0) {
    return false;
  }
  // With Alt held, Enter arrives as WM_SYSKEYDOWN. That message can also come without Alt when no
  // window has the focus, hence the test of the Alt bit.
  return (message == WM_KEYDOWN && wParam == VK_F11) ||
         (message == WM_SYSKEYDOWN && wParam == VK_RETURN && (lParam & altDown) != 0);
}

} // namespace

void setWindowScale(int scale) {
  // A negative scale becomes 0, the request for the largest that fits.
  requestedScale = std::max(0, scale);
}

int scaleOfNewWindow(int x, int y, int width, int height) {
  return scaleFor(clientOf(width, height), POINT{x, y});
}

int scaleOf(HWND window) {
  const ShownWindow* shown = find(window);
  return shown != nullptr ? shown->scale : 1;
}

PlatformFrames::Size pictureSizeOf(HWND window) {
  const ShownWindow* shown = find(window);
  return shown != nullptr ? shown->client : PlatformFrames::Size{};
}

SIZE scaledOuterSize(int width, int height, int scale) {
  const PlatformFrames::Size client = clientOf(width, height);
  // Only the client area grows; the frame is counted once. With a 6 x 29 frame, 646 x 509 at scale
  // 2 becomes 1286 x 989, around a client area of 1280 x 960.
  return SIZE{width + (scale - 1) * client.width, height + (scale - 1) * client.height};
}

void noteNewWindow(HWND window, int width, int height, int scale) {
  if (window != nullptr) {
    ShownWindow shown;
    shown.window = window;
    shown.client = clientOf(width, height);
    shown.scale = scale;
    shownWindows.push_back(shown);
  }
}

void forgetWindow(HWND window) {
  // The system may give a destroyed window's handle to a new one, and a record left behind would
  // then be found in its place.
  std::erase_if(shownWindows,
                [window](const ShownWindow& shown) { return shown.window == window; });
}

void mapContext(HWND window, HDC context) {
  const ShownWindow* shown = find(window);
  if (shown == nullptr || context == nullptr || (shown->scale == 1 && !shown->fullScreen)) {
    return;
  }
  const int scale = shown->fullScreen ? shown->picture.scale : shown->scale;
  // The mapping mode comes first, since the extents are ignored in the default mode. One game
  // pixel then covers scale x scale screen pixels: at scale 3 on the full screen, (10, 20) lands
  // 30 right of and 60 below the picture's corner.
  SetMapMode(context, MM_ANISOTROPIC);
  SetWindowExtEx(context, 1, 1, nullptr);
  SetViewportExtEx(context, scale, scale, nullptr);
  if (shown->fullScreen) {
    SetViewportOrgEx(context, shown->picture.x, shown->picture.y, nullptr);
  }
  // Each pixel of the game a square of whole screen pixels, never blended.
  SetStretchBltMode(context, COLORONCOLOR);
}

bool handlePresentationMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                               LRESULT& result) {
  ShownWindow* shown = find(window);
  if (shown == nullptr) {
    return false;
  }
  if (isFullScreenToggle(message, wParam, lParam)) {
    if (shown->fullScreen) {
      leaveFullScreen(*shown);
    } else {
      enterFullScreen(*shown);
    }
    // Alt+Enter is answered here, so the system does not beep at it.
    result = 0;
    // F11 toggles too but returns false, so the caller still handles it as a key press.
    return message == WM_SYSKEYDOWN;
  }
  // The whole client area is painted black, the part under the picture included, and the result 1
  // tells the system that the background is done.
  if (message == WM_ERASEBKGND && shown->fullScreen) {
    RECT client{};
    GetClientRect(window, &client);
    FillRect(reinterpret_cast<HDC>(wParam), &client,
             static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    result = 1;
    return true;
  }
  return false;
}

} // namespace Win32Backend
