// Window classes, windows, timers and the message loop on user32. Each
// registered class gets a window procedure of its own, which hands the
// three messages the game knows to the class's seam procedure and then
// leaves every message to DefWindowProcA.
#include "platform/win32/handles.h"

#include <array>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

using Win32Backend::nativeInstance;
using Win32Backend::nativeWindow;

// The frame a window has once the game has fixed its border
// (setWindowResizable(false)).
constexpr DWORD fixedStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

// The game registers two classes; a few more leave room for tests and
// tools. A registration beyond them fails like a refused RegisterClassExA.
constexpr std::size_t classCapacity = 8;

struct ClassSlot {
  std::string name; // empty while the slot is free
  Platform::WindowProcedure procedure = nullptr;
};

std::array<ClassSlot, classCapacity>& classSlots() {
  static std::array<ClassSlot, classCapacity> slots;
  return slots;
}

// The session is ending and the process may be ended as soon as this
// message has been answered: the message loop would never get to return.
// So the program's normal exit runs here and now, exactly as after WinMain
// returns: std::exit runs the destructors of the static objects (the game
// core saves the best score and stops its timer) and ends the process.
[[noreturn]] void endWithSession() {
  std::exit(0);
}

LRESULT handleMessage(const ClassSlot& slot, HWND window, UINT message, WPARAM wParam,
                      LPARAM lParam) {
  const auto forward = [&slot, window](Platform::WindowMessage seamMessage,
                                       std::uintptr_t parameter) {
    if (slot.procedure != nullptr) {
      slot.procedure(Win32Backend::seamWindow(window), seamMessage, parameter);
    }
  };
  switch (message) {
  case WM_DESTROY:
    forward(Platform::WindowMessage::destroy, 0);
    break;
  case WM_KEYDOWN:
    forward(Platform::WindowMessage::keyDown, wParam);
    break;
  case WM_TIMER:
    forward(Platform::WindowMessage::timer, wParam);
    break;
  case WM_PAINT: {
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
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

template <std::size_t slot>
LRESULT CALLBACK slotWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return handleMessage(classSlots()[slot], window, message, wParam, lParam);
}

template <std::size_t... slots>
constexpr std::array<WNDPROC, sizeof...(slots)> makeSlotProcedures(std::index_sequence<slots...>) {
  return {&slotWindowProcedure<slots>...};
}

constexpr std::array<WNDPROC, classCapacity> slotProcedures =
    makeSlotProcedures(std::make_index_sequence<classCapacity>{});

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

} // namespace

void Platform::registerWindowClass(const WindowClass& windowClass) {
  if (windowClass.name == nullptr || windowClass.name[0] == '\0') {
    return;
  }
  std::array<ClassSlot, classCapacity>& slots = classSlots();
  ClassSlot* freeSlot = nullptr;
  std::size_t freeIndex = 0;
  for (std::size_t index = 0; index < slots.size(); ++index) {
    if (slots[index].name.empty()) {
      if (freeSlot == nullptr) {
        freeSlot = &slots[index];
        freeIndex = index;
      }
    } else if (sameClassName(slots[index].name, windowClass.name)) {
      return; // the system refuses a second class of that name
    }
  }
  if (freeSlot == nullptr) {
    return;
  }
  const HINSTANCE instance = nativeInstance(windowClass.instance);
  const HICON icon = classIcon(instance, windowClass.iconName);
  WNDCLASSEXA description{};
  description.cbSize = sizeof description;
  description.style = CS_HREDRAW | CS_VREDRAW;
  description.lpfnWndProc = slotProcedures[freeIndex];
  description.hInstance = instance;
  description.hIcon = icon;
  description.hIconSm = icon;
  description.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  description.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  description.lpszClassName = windowClass.name;
  if (RegisterClassExA(&description) != 0) {
    freeSlot->name = windowClass.name;
    freeSlot->procedure = windowClass.procedure;
  }
}

Platform::WindowHandle Platform::createWindow(InstanceHandle instance, const char* className,
                                              const char* title, int x, int y, int width,
                                              int height) {
  const HWND window = CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, x, y, width, height,
                                      nullptr, nullptr, nativeInstance(instance), nullptr);
  if (window == nullptr) {
    windowError() = systemErrorText(GetLastError());
  }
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
  SetWindowPos(nativeWindow(window), nullptr, x, y, width, height, flags);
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
