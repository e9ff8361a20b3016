/*
 * Chooses whole scales in integer arithmetic: windowScale() counts up while the next scale still
 * fits, chooseWindowScale() gives it the requested scale as ceiling and reports a shortfall, and
 * fullScreenPicture() divides screen by picture and centres the result.
 */
#include "platform/frames/framescale.h"

#include <algorithm>

namespace PlatformFrames {

int windowScale(Size client, Size frame, Size usable, int largest) {
  if (client.width <= 0 || client.height <= 0) {
    return 1;
  }
  int scale = 1;
  // The frame is added once, unscaled: client height 640 and frame height 39 need 1319 at scale 2.
  while (scale < largest && frame.width + (scale + 1) * client.width <= usable.width &&
         frame.height + (scale + 1) * client.height <= usable.height) {
    ++scale;
  }
  return scale;
}

ChosenScale chooseWindowScale(int requested, Size client, Size frame, Size usable) {
  ChosenScale chosen;
  chosen.scale = windowScale(client, frame, usable, requested > 0 ? requested : largestScale);
  if (requested > chosen.scale) {
    chosen.doesNotFit = "rukato: --scale " + std::to_string(requested) +
                        " does not fit this screen (" + std::to_string(usable.width) + " x " +
                        std::to_string(usable.height) + " usable); the window opens at scale " +
                        std::to_string(chosen.scale);
  }
  return chosen;
}

ScaledPicture fullScreenPicture(Size picture, Size screen) {
  ScaledPicture placed;
  if (picture.width > 0 && picture.height > 0) {
    placed.scale =
        std::max(1, std::min(screen.width / picture.width, screen.height / picture.height));
  }
  placed.width = picture.width * placed.scale;
  placed.height = picture.height * placed.scale;
  // Negative when the screen is smaller: 640 rows on 600 give y = -20.
  placed.x = (screen.width - placed.width) / 2;
  placed.y = (screen.height - placed.height) / 2;
  return placed;
}

} // namespace PlatformFrames
