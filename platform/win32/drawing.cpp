// Device contexts, device bitmaps and the DIB output, on gdi32 and user32.
#include "platform/win32/handles.h"
#include "platform/win32/presentation.h"
#include "platform/win32/shownframe.h"

using Win32Backend::nativeBitmap;
using Win32Backend::nativeContext;
using Win32Backend::seamBitmap;
using Win32Backend::seamContext;

// The context is borrowed from the window and must go back through releaseDeviceContext, with the
// same window. mapContext runs on each one taken, before the caller can draw with it.
Platform::DeviceContextHandle Platform::windowDeviceContext(WindowHandle window) {
  const HWND native = Win32Backend::nativeWindow(window);
  const HDC context = GetDC(native);
  Win32Backend::mapContext(native, context);
  return seamContext(context);
}

void Platform::releaseDeviceContext(WindowHandle window, DeviceContextHandle context) {
  ReleaseDC(Win32Backend::nativeWindow(window), nativeContext(context));
}

// A new memory context holds a bitmap of a single monochrome pixel, so a bitmap must be selected
// into it before drawing has any useful effect.
Platform::DeviceContextHandle Platform::createMemoryDeviceContext(DeviceContextHandle compatible) {
  return seamContext(CreateCompatibleDC(nativeContext(compatible)));
}

// Returns the bitmap that was selected before. The caller needs it to put back, since GDI does not
// delete a bitmap while a context still has it selected.
Platform::BitmapHandle Platform::selectBitmap(DeviceContextHandle context, BitmapHandle bitmap) {
  return seamBitmap(
      static_cast<HBITMAP>(SelectObject(nativeContext(context), nativeBitmap(bitmap))));
}

// For contexts from createMemoryDeviceContext; those of a window are released instead.
void Platform::deleteDeviceContext(DeviceContextHandle context) {
  DeleteDC(nativeContext(context));
}

// The seam's information block is the system's, handed over as it is.
static_assert(sizeof(BITMAPINFOHEADER) == Platform::bitmapInfoHeaderSize);

Platform::BitmapHandle Platform::createDeviceBitmap(DeviceContextHandle context,
                                                    const std::uint8_t* infoHeader) {
  if (infoHeader == nullptr) {
    return nullptr;
  }
  // With flags 0 and no pixels or colour table, GDI takes the size from the header and leaves the
  // contents undefined. The colour format is that of the context, not the one the header names.
  return seamBitmap(CreateDIBitmap(nativeContext(context),
                                   reinterpret_cast<const BITMAPINFOHEADER*>(infoHeader), 0,
                                   nullptr, nullptr, DIB_RGB_COLORS));
}

void Platform::deleteBitmap(BitmapHandle bitmap) {
  if (bitmap != nullptr) {
    DeleteObject(nativeBitmap(bitmap));
  }
}

void Platform::stretchDeviceIndependentBits(DeviceContextHandle context, int xDest, int yDest,
                                            int destWidth, int destHeight, int xSrc, int ySrc,
                                            int srcWidth, int srcHeight, const std::uint8_t* pixels,
                                            const std::uint8_t* info, unsigned usage,
                                            std::uint32_t rop) {
  if (pixels == nullptr || info == nullptr) {
    return;
  }
  // showChangedRows gets the first chance at the picture, with the same arguments. Only when it
  // returns false is the whole rectangle handed to StretchDIBits, so the picture is not drawn
  // twice.
  if (Win32Backend::showChangedRows(nativeContext(context),
                                    {xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                                     srcHeight, pixels, info, usage, rop})) {
    return;
  }
  StretchDIBits(nativeContext(context), xDest, yDest, destWidth, destHeight, xSrc, ySrc, srcWidth,
                srcHeight, pixels, reinterpret_cast<const BITMAPINFO*>(info), usage, rop);
}
