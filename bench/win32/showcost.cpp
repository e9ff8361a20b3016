// rukato-show-cost: a window that shows a 480 x 640 8-bit frame every 30 ms
// the way the game's back buffer reaches the Win32 API, so that
// bench/scripts/cost-of-showing-on-wine can measure what each way of handing it over
// costs the whole system under Wine. RUKATO_SHOW selects the way:
//   whole    every frame whole, as the game did before it showed only the
//            rows that changed (and still does after an expose);
//   band     only a band of a tenth of the rows, the play screen's share;
//   nothing  no call at all, a frame identical to the last one (the title).
// In each a band of the frame changes every tick. RUKATO_SCALE (1 unless
// given) enlarges the window as --scale does; RUKATO_TICKS (800 unless
// given) ticks later the program ends. The file "ready" is written once the
// frames are shown.
#include "game/screen.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int frameWidth = Screen::width;
constexpr int frameHeight = Screen::height;
constexpr int bandTop = 400;
constexpr int bandRows = frameHeight / 10;
constexpr UINT_PTR frameTimer = 1;
constexpr UINT frameMilliseconds = 30;
constexpr int readyTick = 5;

enum class Way { whole, band, nothing };

struct Frame {
  BITMAPINFOHEADER header{};
  RGBQUAD colours[256]{};
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(frameWidth * frameHeight);

  Frame() {
    header.biSize = sizeof header;
    header.biWidth = frameWidth;
    header.biHeight = frameHeight; // bottom-up, as the game's
    header.biPlanes = 1;
    header.biBitCount = 8;
    header.biCompression = BI_RGB;
    for (int index = 0; index < 256; ++index) {
      colours[index] = RGBQUAD{static_cast<BYTE>(index * 16), static_cast<BYTE>(index * 7),
                               static_cast<BYTE>(255 - index * 16), 0};
    }
    for (int pixel = 0; pixel < frameWidth * frameHeight; ++pixel) {
      pixels[pixel] =
          static_cast<std::uint8_t>((pixel / frameWidth / 8 + pixel % frameWidth / 8) & 15);
    }
  }

  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(&header); }

  // The band drawn anew, the way the play screen changes.
  void changeBand(int tick) {
    for (int y = bandTop; y < bandTop + bandRows; ++y) {
      std::uint8_t* row = pixels.data() + (frameHeight - 1 - y) * frameWidth;
      for (int x = 0; x < frameWidth; ++x) {
        row[x] = static_cast<std::uint8_t>((x + tick + y) & 15);
      }
    }
  }
};

struct Run {
  Way way = Way::whole;
  int scale = 1;
  int lastTick = 800;
  int tick = 0;
  Frame frame;
};

Run run;

int environmentNumber(const char* name, int otherwise) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::atoi(value) : otherwise;
}

Way environmentWay() {
  const char* value = std::getenv("RUKATO_SHOW");
  const std::string way = value != nullptr ? value : "whole";
  return way == "band" ? Way::band : way == "nothing" ? Way::nothing : Way::whole;
}

void showWhole(HDC context) {
  StretchDIBits(context, 0, 0, frameWidth * run.scale, frameHeight * run.scale, 0, 0, frameWidth,
                frameHeight, run.frame.pixels.data(), run.frame.info(), DIB_RGB_COLORS, SRCCOPY);
}

void showBand(HDC context) {
  // The source rectangle's y counts from the bottom row.
  StretchDIBits(context, 0, bandTop * run.scale, frameWidth * run.scale, bandRows * run.scale, 0,
                frameHeight - bandTop - bandRows, frameWidth, bandRows, run.frame.pixels.data(),
                run.frame.info(), DIB_RGB_COLORS, SRCCOPY);
}

void markReady() {
  const HANDLE file = CreateFileA("ready", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  CloseHandle(file);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_TIMER: {
    ++run.tick;
    run.frame.changeBand(run.tick);
    const HDC context = GetDC(window);
    if (run.way == Way::whole) {
      showWhole(context);
    } else if (run.way == Way::band) {
      showBand(context);
    }
    ReleaseDC(window, context);
    if (run.tick == readyTick) {
      markReady();
    }
    if (run.tick >= run.lastTick) {
      PostQuitMessage(0);
    }
    return 0;
  }
  case WM_PAINT: {
    PAINTSTRUCT paint;
    showWhole(BeginPaint(window, &paint));
    EndPaint(window, &paint);
    return 0;
  }
  case WM_DESTROY:
    PostQuitMessage(0);
    return 0;
  default:
    return DefWindowProcA(window, message, wParam, lParam);
  }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  run.way = environmentWay();
  run.scale = environmentNumber("RUKATO_SCALE", 1);
  run.lastTick = environmentNumber("RUKATO_TICKS", 800);
  WNDCLASSA windowClass{};
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.lpszClassName = "rukato show cost";
  RegisterClassA(&windowClass);
  RECT outer{0, 0, frameWidth * run.scale, frameHeight * run.scale};
  AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
  const HWND window = CreateWindowA(
      windowClass.lpszClassName, "show cost", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
      outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
  SetTimer(window, frameTimer, frameMilliseconds, nullptr);
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  return 0;
}
