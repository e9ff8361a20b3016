// How large the 480 x 640 picture is shown: every backend shows it whole,
// each of its pixels as a square of whole screen pixels. In a window the
// scale is the largest at which the window still fits the screen's usable
// area; on the full screen, the largest at which the picture fits, centred
// on black.
#pragma once

#include <string>

namespace PlatformFrames {

// The largest scale a picture is shown at, and that --scale takes.
inline constexpr int largestScale = 8;

struct Size {
  int width = 0;
  int height = 0;
};

// Where a picture stands on the full screen, its size already scaled.
struct ScaledPicture {
  int scale = 1;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The largest whole scale, up to `largest`, at which a window whose client
// area is `client` times the scale, inside a frame that adds `frame`, fits
// in `usable`; 1 when no larger one does (or the screen is unknown).
int windowScale(Size client, Size frame, Size usable, int largest);

// The scale a new window opens at when `requested` was asked for (0: none):
// the one asked for where it fits, else the largest that does.
// `doesNotFit` is the line for the player when the one asked for is too
// large, empty otherwise.
struct ChosenScale {
  int scale = 1;
  std::string doesNotFit;
};
ChosenScale chooseWindowScale(int requested, Size client, Size frame, Size usable);

// The picture on a screen of this size: the largest whole scale at which it
// fits, 1 at least, centred (a screen smaller than the picture shows its
// middle).
ScaledPicture fullScreenPicture(Size picture, Size screen);

} // namespace PlatformFrames
