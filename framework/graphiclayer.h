// Something that draws itself into a surface from one source picture and a
// transparency mask made from it. Layers that draw from the same picture
// share one image and one mask: both belong to every layer that holds them
// and go with the last of those.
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
  // The same with the picture itself as the image, for a caller that has no
  // more use for it: no copy is made. A null source gives an empty image.
  void adoptSource(std::unique_ptr<DIBitmap> source);
  // Draws from the image and mask of `owner` from now on, the same pictures
  // rather than copies. A later source given to either layer replaces that
  // layer's pictures only.
  void shareSource(const GraphicLayer& owner);

  std::shared_ptr<DIBitmap> image; // null until a source is given
  std::shared_ptr<DIBitmap> mask;  // null until a source is given
};

} // namespace Morvane
