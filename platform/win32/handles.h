// The Win32 backend gives the seam's opaque handles the system's own
// values: a WindowHandle is the HWND, a DeviceContextHandle the HDC and so
// on. These convert between the two without any table in between.
#pragma once

#include "platform/platform.h"

#include <windows.h>

namespace Win32Backend {

inline HWND nativeWindow(Platform::WindowHandle window) {
  return reinterpret_cast<HWND>(window);
}

inline Platform::WindowHandle seamWindow(HWND window) {
  return reinterpret_cast<Platform::WindowHandle>(window);
}

inline HINSTANCE nativeInstance(Platform::InstanceHandle instance) {
  return reinterpret_cast<HINSTANCE>(instance);
}

inline Platform::InstanceHandle seamInstance(HINSTANCE instance) {
  return reinterpret_cast<Platform::InstanceHandle>(instance);
}

inline HDC nativeContext(Platform::DeviceContextHandle context) {
  return reinterpret_cast<HDC>(context);
}

inline Platform::DeviceContextHandle seamContext(HDC context) {
  return reinterpret_cast<Platform::DeviceContextHandle>(context);
}

inline HBITMAP nativeBitmap(Platform::BitmapHandle bitmap) {
  return reinterpret_cast<HBITMAP>(bitmap);
}

inline Platform::BitmapHandle seamBitmap(HBITMAP bitmap) {
  return reinterpret_cast<Platform::BitmapHandle>(bitmap);
}

} // namespace Win32Backend
