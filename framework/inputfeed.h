// Where the framework reads the player from: the keys, the first joystick
// and the focus of the main window.
//
// Live (the start, and after stop()): every read asks the system, as the
// game always has. Recording: each frame reads the one FrameInput taken from
// the system as the frame begins, and hands it to the recorder, so that what
// was recorded is exactly what the frame saw; the joystick's position in it
// is its zone's representative (framework/joystickzones.h) whenever its
// ranges are known, so that noise within a zone changes no reading. Playing:
// each frame reads the next FrameInput of a replay and the system is not
// asked at all.
#pragma once

#include "framework/frameinput.h"
#include "platform/platform.h"

#include <functional>

namespace Morvane::InputFeed {

// Called with every reading taken, the start-up one included.
using Recorder = std::function<void(const FrameInput&)>;
// Gives the next reading; false when the replay has no more.
using Source = std::function<bool(FrameInput&)>;

// From now on readings come from the system, starting with one taken now
// (the start-up reading, before the first frame, when no window has the
// focus yet).
void record(Recorder recorder);
// From now on readings come from `source`, starting with one taken now.
void play(Source source);
// Back to live reads.
void stop();
bool playing();
// False once a replay has run out of readings: every later frame reads
// nothing down and no focus.
bool exhausted();

// The reading of the frame that begins now, when recording or playing;
// `window` is the one whose focus counts.
void beginFrame(Platform::WindowHandle window);

// The reads of the frame, with the meaning of the Platform functions of the
// same names. Recording or playing, keys outside frameKeys are never down
// and joysticks other than frameJoystick are absent.
bool isKeyDown(int virtualKey);
bool joystickCapabilities(unsigned joystickId, Platform::JoystickCapabilities& result);
bool joystickPosition(unsigned joystickId, Platform::JoystickPosition& result);
bool windowHasFocus(Platform::WindowHandle window);

} // namespace Morvane::InputFeed
