// Text in a fixed-cell bitmap font: the source picture is a grid of glyph
// cells in code order from firstChar; index 0 is transparent.
#pragma once

#include "framework/graphiclayer.h"
#include "platform/platform.h"

namespace Morvane {

class FontLayer : public GraphicLayer {
public:
  FontLayer() = default;

  // The font is not drawn as a layer.
  void draw(DIBitmap*) override {}
  // Like drawText onto a device context, but the pen advances before each
  // glyph, so the first glyph of every line lands at x + glyphWidth.
  virtual void drawTextToDC(Platform::DeviceContextHandle dc, int x, int y, const char* text) const;
  // Draws a NUL-terminated text with its first glyph's top-left corner at
  // (x, y); a line feed starts a new line at x. Every other character takes
  // one cell; one without a glyph (below firstChar, above 127, or beyond the
  // picture) draws nothing. No wrapping; the target clips. Allocates nothing.
  virtual void drawText(DIBitmap* target, int x, int y, const char* text) const;

  int glyphWidth = 16;  // cell width and horizontal advance
  int glyphHeight = 16; // cell height and line advance
  int firstChar = 32;   // code of the first cell
};

} // namespace Morvane
