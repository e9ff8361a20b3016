// Window classes, windows, timers and the message loop on user32. Every
// class has the same window procedure, which finds the class's seam
// procedure by the class's atom.
#include "platform/win32/handles.h"
#include "platform/win32/modalbox.h"
#include "platform/win32/presentation.h"
#include "platform/win32/shownframe.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Win32Backend::nativeInstance;
using Win32Backend::nativeWindow;

using Win32Backend::fixedStyle;

// A registered class: its atom, by which a window finds it, and its seam
// procedure.
struct ClassRecord {
  std::string name;
  ATOM atom = 0;
  Platform::WindowProcedure procedure = nullptr;
};

std::vector<ClassRecord>& classRecords() {
  static std::vector<ClassRecord> records;
  return records;
}

// The session is ending and the process may be ended as soon as this
// message has been answered: the message loop would never get to return,
// nor the game's entry destroy its core. So the program ends here and now:
// std::exit runs the destructors of the static objects, the game's core
// among them, which saves the best score as the entry would have.
[[noreturn]] void endWithSession() {
  std::exit(0);
}

Platform::WindowProcedure procedureOf(HWND window) {
  const ATOM atom = static_cast<ATOM>(GetClassLongPtrA(window, GCW_ATOM));
  for (const ClassRecord& record : classRecords()) {
    if (record.atom == atom) {
      return record.procedure;
    }
  }
  return nullptr;
}

// The one window procedure of every class: it hands the three messages the
// game knows to the class's seam procedure and then leaves every message to
// DefWindowProcA.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT answered = 0;
  if (Win32Backend::handlePresentationMessage(window, message, wParam, lParam, answered)) {
    return answered;
  }
  const auto forward = [window](Platform::WindowMessage seamMessage, std::uintptr_t parameter) {
    if (const Platform::WindowProcedure procedure = procedureOf(window)) {
      procedure(Win32Backend::seamWindow(window), seamMessage, parameter);
    }
  };
  switch (message) {
  case WM_DESTROY:
    forward(Platform::WindowMessage::destroy, 0);
    break;
  case WM_NCDESTROY:
    Win32Backend::forgetWindow(window);
    Win32Backend::forgetShownFrame(window);
    break;
  case WM_KEYDOWN:
    forward(Platform::WindowMessage::keyDown, wParam);
    break;
  case WM_TIMER:
    if (!Win32Backend::modalBoxShowing()) {
      forward(Platform::WindowMessage::timer, wParam);
    }
    break;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    Win32Backend::paintShownFrame(window, BeginPaint(window, &paint));
    EndPaint(window, &paint);
    break;
  }
  case WM_ENDSESSION:
    if (wParam != FALSE) {
      endWithSession();
    }
    break;
  default:
    break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::string& windowError() {
  static std::string text;
  return text;
}

// The system's own words for an error code, on one line.
std::string systemErrorText(DWORD code) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                          FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
  std::string result =
      length != 0 && text != nullptr ? std::string(text, length) : "error " + std::to_string(code);
  LocalFree(text);
  while (!result.empty() && (result.back() == '\n' || result.back() == '\r' ||
                             result.back() == ' ' || result.back() == '.')) {
    result.pop_back();
  }
  return result;
}

// Class names, like the system's, do not depend on case.
bool sameClassName(const std::string& registered, const char* name) {
  return lstrcmpiA(registered.c_str(), name) == 0;
}

HICON classIcon(HINSTANCE instance, const char* iconName) {
  if (iconName == nullptr) {
    return LoadIconA(nullptr, IDI_APPLICATION);
  }
  return LoadIconA(instance, iconName);
}

// The caption's and the taskbar's small icon: the group's image of that
// size, not the large one shrunk; without a group the system makes it.
HICON smallClassIcon(HINSTANCE instance, const char* iconName) {
  if (iconName == nullptr) {
    return nullptr;
  }
  return static_cast<HICON>(LoadImageA(instance, iconName, IMAGE_ICON,
                                       GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                       LR_DEFAULTCOLOR));
}

} // namespace

void Platform::registerWindowClass(const WindowClass& windowClass) {
  if (windowClass.name == nullptr || windowClass.name[0] == '\0') {
    return;
  }
  for (const ClassRecord& record : classRecords()) {
    if (sameClassName(record.name, windowClass.name)) {
      return; // the system refuses a second class of that name
    }
  }
  const HINSTANCE instance = nativeInstance(windowClass.instance);
  const HICON icon = classIcon(instance, windowClass.iconName);
  WNDCLASSEXA description{};
  description.cbSize = sizeof description;
  description.style = CS_HREDRAW | CS_VREDRAW;
  description.lpfnWndProc = windowProcedure;
  description.hInstance = instance;
  description.hIcon = icon;
  description.hIconSm = smallClassIcon(instance, windowClass.iconName);
  description.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  description.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  description.lpszClassName = windowClass.name;
  if (const ATOM atom = RegisterClassExA(&description); atom != 0) {
    classRecords().push_back({windowClass.name, atom, windowClass.procedure});
  }
}

// The game's sizes are those of its picture; the window may show it larger
// (presentation.h).
Platform::WindowHandle Platform::createWindow(InstanceHandle instance, const char* className,
                                              const char* title, int x, int y, int width,
                                              int height) {
  const int scale = Win32Backend::scaleOfNewWindow(x, y, width, height);
  const SIZE outer = Win32Backend::scaledOuterSize(width, height, scale);
  const HWND window =
      CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, x, y, outer.cx, outer.cy, nullptr,
                      nullptr, nativeInstance(instance), nullptr);
  if (window == nullptr) {
    windowError() = systemErrorText(GetLastError());
  }
  Win32Backend::noteNewWindow(window, width, height, scale);
  return Win32Backend::seamWindow(window);
}

std::string Platform::lastWindowError() {
  return windowError();
}

void Platform::setWindowTitle(WindowHandle window, const char* text) {
  SetWindowTextA(nativeWindow(window), text);
}

void Platform::setWindowPosition(WindowHandle window, int x, int y, int width, int height,
                                 unsigned flags) {
  const HWND native = nativeWindow(window);
  const SIZE outer = Win32Backend::scaledOuterSize(width, height, Win32Backend::scaleOf(native));
  SetWindowPos(native, nullptr, x, y, outer.cx, outer.cy, flags);
}

void Platform::setWindowResizable(WindowHandle window, bool resizable) {
  const HWND native = nativeWindow(window);
  const DWORD style = resizable ? WS_OVERLAPPEDWINDOW : fixedStyle;
  SetWindowLongA(native, GWL_STYLE, static_cast<LONG>(style));
  // The system keeps the old frame until it is told that it changed.
  SetWindowPos(native, nullptr, 0, 0, 0, 0,
               SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

Platform::Rectangle Platform::windowRectangle(WindowHandle window) {
  RECT outer{};
  GetWindowRect(nativeWindow(window), &outer);
  return Rectangle{outer.left, outer.top, outer.right, outer.bottom};
}

// The game sizes its window as client + 2 borders (+ caption) before it fixes
// the border. The classic one-pixel SM_CXBORDER is thinner than the frame of
// that fixed border, which would cut the picture short by a few pixels on
// the right and at the bottom; the frame the fixed style really has makes the
// client area exactly what the game asked for.
int Platform::systemMetric(SystemMetric metric) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, fixedStyle, FALSE, 0);
  switch (metric) {
  case SystemMetric::borderWidth:
    return frame.right;
  case SystemMetric::borderHeight:
    return frame.bottom;
  case SystemMetric::captionHeight:
    return -frame.top - frame.bottom;
  case SystemMetric::fullScreenWidth:
    return GetSystemMetrics(SM_CXFULLSCREEN);
  case SystemMetric::fullScreenHeight:
    return GetSystemMetrics(SM_CYFULLSCREEN);
  }
  return 0;
}

void Platform::showWindow(WindowHandle window, int showCommand) {
  const HWND native = nativeWindow(window);
  ShowWindow(native, showCommand);
  UpdateWindow(native);
}

unsigned Platform::startTimer(WindowHandle window, unsigned id, unsigned milliseconds) {
  return static_cast<unsigned>(SetTimer(nativeWindow(window), id, milliseconds, nullptr));
}

void Platform::stopTimer(WindowHandle window, unsigned id) {
  KillTimer(nativeWindow(window), id);
}

int Platform::runMessageLoop() {
  MSG message{};
  // GetMessageA answers -1 on an error: that too ends the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return message.message == WM_QUIT ? static_cast<int>(message.wParam) : 0;
}

void Platform::postQuit(int code) {
  PostQuitMessage(code);
}
