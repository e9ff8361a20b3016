/*
 * Gives a layer its image and a matching transparency mask, either from a copy of a picture or
 * from the picture handed over. Both ways end in adoptSource, which builds the mask pixel by
 * pixel, while shareSource only takes over the two pointers.
 */
#include "framework/graphiclayer.h"

#include <utility>

namespace Morvane {

GraphicLayer::~GraphicLayer() = default;

void GraphicLayer::setSource(const DIBitmap* source) {
  // The old pictures go before the copy is made, so that both are never
  // held at once.
  image.reset();
  mask.reset();
  auto copy = std::make_unique<DIBitmap>();
  copy->copyFrom(source);
  adoptSource(std::move(copy));
}

void GraphicLayer::adoptSource(std::unique_ptr<DIBitmap> source) {
  image.reset();
  mask.reset();
  image = source ? std::move(source) : std::make_unique<DIBitmap>();
  mask = std::make_shared<DIBitmap>();
  // The copy gives the mask the image's size, depth and palette before its pixels are overwritten.
  mask->copyFrom(image.get());
  const int width = image->width();
  const int height = image->height();
  const int bitCount = image->bitCount();
  if (image->empty() || bitCount <= 0) {
    return;
  }
  if (bitCount <= 8) {
    // At 4 bits this is 15, so index 0 becomes 15 in the mask.
    const int allBits = (1 << bitCount) - 1;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        mask->setPixel(x, y, image->getPixel(x, y) == 0 ? allBits : 0);
      }
    }
  } else {
    constexpr int white = 0xFFFFFF;
    for (int x = 0; x < width; ++x) {
      for (int y = 0; y < height; ++y) {
        mask->setPixelColor(x, y, image->getPixelColor(x, y) == 0 ? white : 0);
      }
    }
  }
}

void GraphicLayer::shareSource(const GraphicLayer& owner) {
  image = owner.image;
  mask = owner.mask;
}

} // namespace Morvane
