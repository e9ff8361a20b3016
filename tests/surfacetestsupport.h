// Small helpers for tests that draw into 8-bit surfaces and compare them.
#pragma once

#include "framework/dibitmap.h"

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace SurfaceTestSupport {

// An 8-bit surface with the default palette, every pixel set to fill.
inline std::unique_ptr<Morvane::DIBitmap> makeSurface(int width, int height, int fill) {
  auto surface = std::make_unique<Morvane::DIBitmap>();
  surface->create(width, height, 8);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      surface->setPixel(x, y, fill);
    }
  }
  return surface;
}

inline void fillRectangle(Morvane::DIBitmap& surface, int left, int top, int width, int height,
                          int value) {
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      surface.setPixel(x, y, value);
    }
  }
}

// Palette indices, top row first.
inline std::vector<int> pixelsOf(const Morvane::DIBitmap& surface) {
  std::vector<int> pixels;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      pixels.push_back(surface.getPixel(x, y));
    }
  }
  return pixels;
}

// The pixels that differ from expected, as "(x, y): actual != expected"
// lines (the first ten); empty when the surfaces agree.
inline std::vector<std::string> differences(const Morvane::DIBitmap& actual,
                                            const std::vector<int>& expected) {
  std::vector<std::string> found;
  const std::vector<int> pixels = pixelsOf(actual);
  const int width = actual.width();
  for (std::size_t i = 0; i < pixels.size() && i < expected.size() && found.size() < 10; ++i) {
    if (pixels[i] != expected[i]) {
      std::ostringstream line;
      line << "(" << static_cast<int>(i) % width << ", " << static_cast<int>(i) / width
           << "): " << pixels[i] << " != " << expected[i];
      found.push_back(line.str());
    }
  }
  if (pixels.size() != expected.size()) {
    std::ostringstream line;
    line << "size " << pixels.size() << " != " << expected.size();
    found.push_back(line.str());
  }
  return found;
}

} // namespace SurfaceTestSupport
