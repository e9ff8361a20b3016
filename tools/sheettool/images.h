// Plain in-memory pictures: palette indices for the artwork, RGBA bytes for
// the PNG files.
#pragma once

#include <cstdint>
#include <vector>

namespace SheetTool {

struct Color {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  bool operator==(const Color&) const = default;
};

// Palette indices, top row first.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;

  IndexedImage() = default;
  IndexedImage(int width, int height);
  std::uint8_t at(int x, int y) const { return pixels[index(x, y)]; }
  void set(int x, int y, std::uint8_t value) { pixels[index(x, y)] = value; }
  bool operator==(const IndexedImage&) const = default;

private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
           static_cast<std::size_t>(x);
  }
};

// Red, green, blue, alpha bytes per pixel, top row first.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;

  RgbaImage() = default;
  RgbaImage(int width, int height);
  // Pixels outside the picture are ignored, so drawing may run over its edges.
  void set(int x, int y, Color color, std::uint8_t alpha = 255);
  void fillRectangle(int x, int y, int width, int height, Color color);
};

} // namespace SheetTool
