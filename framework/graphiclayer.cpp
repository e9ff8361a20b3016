#include "framework/graphiclayer.h"

namespace Morvane {

GraphicLayer::~GraphicLayer() = default;

void GraphicLayer::setSource(const DIBitmap* source) {
  image.reset();
  mask.reset();
  image = std::make_unique<DIBitmap>();
  mask = std::make_unique<DIBitmap>();
  image->copyFrom(source);
  mask->copyFrom(source);
  const int width = image->width();
  const int height = image->height();
  const int bitCount = image->bitCount();
  if (image->empty() || bitCount <= 0) {
    return;
  }
  if (bitCount <= 8) {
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

} // namespace Morvane
