/*
 * Drives and measures real windows with direct user32 and GDI calls, turning the seam's handles
 * into native ones first. Most calls finish their work before returning, while BoxCloser hands its
 * work to a second thread, because a message box keeps the thread that shows it busy. That thread
 * reports back through a flag inside the BoxCloser, whose destructor waits for it.
 */
#include "platform/win32/inspection.h"

#include "platform/win32/handles.h"
#include "platform/win32/presentation.h"

#include <windows.h>

#include <string>

namespace Win32Inspection {

using Win32Backend::nativeWindow;

void setWindowScale(int scale) {
  Win32Backend::setWindowScale(scale);
}

ClientPicture clientPicture(Platform::WindowHandle window) {
  const HWND native = nativeWindow(window);
  RECT client{};
  // A client rectangle starts at 0, 0, so right and bottom are the width and height.
  GetClientRect(native, &client);
  ClientPicture picture;
  picture.width = client.right;
  picture.height = client.bottom;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = picture.width;
  info.bmiHeader.biHeight = -picture.height; // top row first
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const HDC windowContext = GetDC(native);
  const HDC memory = CreateCompatibleDC(windowContext);
  void* bits = nullptr;
  // At 32 bits a pixel the rows need no padding, so the loop below can walk the bits as one flat
  // array. If the section cannot be made, the picture keeps its size but has no pixels.
  const HBITMAP section = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (section != nullptr) {
    const HGDIOBJ previous = SelectObject(memory, section);
    BitBlt(memory, 0, 0, picture.width, picture.height, windowContext, 0, 0, SRCCOPY);
    // GDI may hold drawing calls back in a batch; the copy must be finished before the bits are
    // read directly.
    GdiFlush();
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int pixel = 0; pixel < picture.width * picture.height; ++pixel) {
      // The top byte carries no colour and is cleared, so 0xFF123456 becomes 0x123456.
      picture.pixels.push_back(pixels[pixel] & 0xFFFFFF);
    }
    // A bitmap cannot be deleted while it is selected into a context, so the previous one goes
    // back first.
    SelectObject(memory, previous);
    DeleteObject(section);
  }
  DeleteDC(memory);
  ReleaseDC(native, windowContext);
  return picture;
}

void minimise(Platform::WindowHandle window) {
  ShowWindow(nativeWindow(window), SW_MINIMIZE);
}

void restore(Platform::WindowHandle window) {
  ShowWindow(nativeWindow(window), SW_RESTORE);
}

Cover::Cover(Platform::WindowHandle window) {
  const HWND native = nativeWindow(window);
  RECT client{};
  GetClientRect(native, &client);
  POINT corner{0, 0};
  ClientToScreen(native, &corner);
  // For a 640 x 480 client area with its corner at (100, 50) on the screen, the cover is 320 x 240
  // at (260, 170).
  cover = CreateWindowExA(WS_EX_TOPMOST, "STATIC", "cover", WS_POPUP | WS_VISIBLE,
                          corner.x + client.right / 4, corner.y + client.bottom / 4,
                          client.right / 2, client.bottom / 2, nullptr, nullptr, nullptr, nullptr);
}

Cover::~Cover() {
  DestroyWindow(static_cast<HWND>(cover));
}

void destroyWindow(Platform::WindowHandle window) {
  DestroyWindow(nativeWindow(window));
}

void handMessages(unsigned milliseconds) {
  constexpr DWORD pause = 10;
  const DWORD start = GetTickCount();
  // The queue is emptied at least once, even for 0 milliseconds. The unsigned subtraction stays
  // right when the tick count wraps round to 0.
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE) != FALSE) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    Sleep(pause);
  } while (GetTickCount() - start < milliseconds);
}

namespace {

int iconWidth(HICON icon) {
  ICONINFO info{};
  if (icon == nullptr || GetIconInfo(icon, &info) == FALSE) {
    return 0;
  }
  BITMAP bitmap{};
  // A black and white icon has no colour bitmap; its mask has the same width. GetIconInfo makes
  // both bitmaps for the caller, so they are deleted here.
  GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

} // namespace

ClassIconSizes classIconSizes(Platform::InstanceHandle instance, const char* className) {
  ClassIconSizes sizes;
  sizes.systemLarge = GetSystemMetrics(SM_CXICON);
  sizes.systemSmall = GetSystemMetrics(SM_CXSMICON);
  WNDCLASSEXA found{};
  found.cbSize = sizeof found;
  // For a class that is not found, large and small stay 0 while the system sizes are still filled
  // in.
  if (GetClassInfoExA(Win32Backend::nativeInstance(instance), className, &found) != FALSE) {
    sizes.large = iconWidth(found.hIcon);
    sizes.small = iconWidth(found.hIconSm);
  }
  return sizes;
}

Platform::InstanceHandle programInstance() {
  return Win32Backend::seamInstance(GetModuleHandleA(nullptr));
}

namespace {

struct CloseRequest {
  std::string caption;
  unsigned milliseconds = 0;
  bool* found = nullptr;
};

// Looks for the box every 10 ms and, once it is there, lets it show for the requested time before
// posting WM_CLOSE. The request belongs to this thread, which frees it whether or not a box turned
// up.
DWORD WINAPI closeBox(void* parameter) {
  const CloseRequest* request = static_cast<const CloseRequest*>(parameter);
  constexpr DWORD pause = 10;
  constexpr DWORD patience = 10000;
  const DWORD start = GetTickCount();
  HWND box = nullptr;
  while (box == nullptr && GetTickCount() - start < patience) {
    box = FindWindowA("#32770", request->caption.c_str()); // the dialog class
    Sleep(pause);
  }
  if (box != nullptr) {
    Sleep(request->milliseconds);
    *request->found = PostMessageA(box, WM_CLOSE, 0, 0) != FALSE;
  }
  delete request;
  return 0;
}

} // namespace

BoxCloser::BoxCloser(const char* caption, unsigned milliseconds)
    : thread(CreateThread(nullptr, 0, closeBox, new CloseRequest{caption, milliseconds, &found}, 0,
                          nullptr)) {}

BoxCloser::~BoxCloser() {
  // The thread writes to this object's flag, so the object must outlive it. With no box to find,
  // this wait can last the full ten seconds.
  if (thread != nullptr) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

bool BoxCloser::closed() const {
  return found;
}

} // namespace Win32Inspection
