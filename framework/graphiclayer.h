// Something that draws itself into a surface from one source picture, of
// which it keeps its own copy and a transparency mask.
#pragma once

#include "framework/dibitmap.h"

#include <memory>

namespace Morvane {

class GraphicLayer {
public:
  GraphicLayer() = default;
  GraphicLayer(const GraphicLayer&) = delete;
  GraphicLayer& operator=(const GraphicLayer&) = delete;
  virtual ~GraphicLayer();

  virtual void draw(DIBitmap* target) = 0;
  // Replaces image and mask by a copy of source and a mask made from it:
  // all bits set where the picture shows the transparent colour (palette
  // index 0; black above 8 bits), 0 elsewhere. The mask keeps the palette.
  virtual void setSource(const DIBitmap* source);

  std::unique_ptr<DIBitmap> image; // null until setSource
  std::unique_ptr<DIBitmap> mask;  // null until setSource
};

} // namespace Morvane
