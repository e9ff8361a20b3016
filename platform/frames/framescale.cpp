#include "platform/frames/framescale.h"

#include <algorithm>

namespace PlatformFrames {

int windowScale(Size client, Size frame, Size usable, int largest) {
  if (client.width <= 0 || client.height <= 0) {
    return 1;
  }
  int scale = 1;
  while (scale < largest && frame.width + (scale + 1) * client.width <= usable.width &&
         frame.height + (scale + 1) * client.height <= usable.height) {
    ++scale;
  }
  return scale;
}

ScaledPicture fullScreenPicture(Size picture, Size screen) {
  ScaledPicture placed;
  if (picture.width > 0 && picture.height > 0) {
    placed.scale =
        std::max(1, std::min(screen.width / picture.width, screen.height / picture.height));
  }
  placed.width = picture.width * placed.scale;
  placed.height = picture.height * placed.scale;
  placed.x = (screen.width - placed.width) / 2;
  placed.y = (screen.height - placed.height) / 2;
  return placed;
}

} // namespace PlatformFrames
