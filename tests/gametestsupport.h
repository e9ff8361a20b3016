// What the tests of the program share: the embedded pictures registered on
// the headless backend, surfaces seen as the screen shows them, the title
// screen as it must look.
#pragma once

#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "game/gamecore.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"

#include <cstdint>
#include <vector>

namespace GameTestSupport {

inline void registerEmbeddedResources() {
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    Headless::registerResource(resource.name, resource.type, resource.bytes);
  }
}

// An 8-bit surface as 0x00RRGGBB pixels through its colour table, top row
// first: what the window shows of it.
inline std::vector<std::uint32_t> shownPixels(const Morvane::DIBitmap& surface) {
  std::vector<std::uint32_t> pixels;
  const std::uint8_t* table = surface.info + Platform::bitmapInfoHeaderSize;
  for (int y = 0; y < surface.height(); ++y) {
    for (int x = 0; x < surface.width(); ++x) {
      const std::uint8_t* entry = table + 4 * surface.getPixel(x, y);
      pixels.push_back(std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0]);
    }
  }
  return pixels;
}

struct TextLine {
  int x;
  int y;
  const char* text;
};

// The title screen: its four lines drawn by the core's font layer, at the
// places the title layout gives them, into a cleared 480 x 640 surface.
inline const TextLine titleLines[] = {
    {192, 120, "RuKaTo"},
    {112, 200, "(c) Morvane Team"},
    {136, 300, "Press [Z] Key"},
    {40, 500, "Press [H] for Net Ranking"},
};

inline std::vector<std::uint32_t> textScreen(const GameCore& core,
                                             std::initializer_list<TextLine> lines) {
  Morvane::DIBitmap surface;
  surface.create(480, 640, 8);
  surface.copyPalette(core.backBuffer.get());
  surface.blit(nullptr, 0, 0, 480, 640, 0, 0, Morvane::RasterOperation::blackness);
  for (const TextLine& line : lines) {
    core.fontLayer->drawText(&surface, line.x, line.y, line.text);
  }
  return shownPixels(surface);
}

inline std::vector<std::uint32_t> titleScreen(const GameCore& core) {
  return textScreen(core, {titleLines[0], titleLines[1], titleLines[2], titleLines[3]});
}

} // namespace GameTestSupport
