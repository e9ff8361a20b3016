/*
 * Plugs made-up input devices into SDL and listens to its event stream, so that tests can drive
 * the input code without hardware. A device is attached and opened in its constructor, since its
 * state is set through the opened handle; values set that way reach readers when SDL next updates
 * its joysticks. Handles are closed before their device is detached. The repeat counter is a
 * callback registered with SDL for as long as its object lives.
 */
#include "platform/sdl2/testsupport.h"

#include <SDL.h>

#include <string>

namespace SdlTestSupport {

namespace {

constexpr int virtualAxes = 2;
constexpr int virtualButtons = 4;

// The pad: axes 0 and 1 the left stick; buttons X, A, B, Start in this
// order; one hat the d-pad, whose bits the pad directions are.
constexpr int padButtonA = 1;
constexpr int padButtonB = 2;
constexpr int padButtonStart = 3;
constexpr int padButtons = 4;
constexpr Uint16 padVendor = 0x1209; // a vendor id for test devices
constexpr Uint16 padProduct = 0x7A70;
constexpr const char* padName = "RuKaTo test pad";
// The numbers must agree with the constants above: a:b1 is padButtonA, start:b3 is padButtonStart.
// In h0.4 the 0 is the hat and 4 its bit for down.
constexpr const char* padMapping = "RuKaTo test pad,x:b0,a:b1,b:b2,start:b3,dpup:h0.1,"
                                   "dpright:h0.2,dpdown:h0.4,dpleft:h0.8,leftx:a0,lefty:a1,";

// SDL calls this as events are added, before the program polls them; the result of an event watch
// is ignored, so nothing is filtered out.
int countRepeat(void* counter, SDL_Event* event) {
  if (event->type == SDL_KEYDOWN && event->key.repeat != 0) {
    ++*static_cast<int*>(counter);
  }
  return 0;
}

} // namespace

bool videoRunning() {
  return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

std::string videoDriver() {
  const char* driver = SDL_GetCurrentVideoDriver();
  // A std::string must not be built from the null SDL returns while no video driver runs.
  return driver != nullptr ? driver : "";
}

int joystickCount() {
  // The joystick part, once started here, is left running for whatever the test does next.
  if (SDL_WasInit(SDL_INIT_JOYSTICK) == 0 && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    return 0;
  }
  return SDL_NumJoysticks();
}

VirtualJoystick::VirtualJoystick()
    : device(SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_UNKNOWN, virtualAxes, virtualButtons, 0)) {
  // A failed attach leaves the index negative and the handle null, which makes set() and unplug()
  // do nothing.
  if (device >= 0) {
    joystick = SDL_JoystickOpen(device);
  }
}

VirtualJoystick::~VirtualJoystick() {
  unplug();
}

void VirtualJoystick::set(int x, int y, unsigned buttons) {
  auto* stick = static_cast<SDL_Joystick*>(joystick);
  if (stick == nullptr) {
    return;
  }
  SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(x));
  SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(y));
  for (int button = 0; button < virtualButtons; ++button) {
    // Each button is set on every call, so a cleared bit releases it: 5 (binary 101) presses
    // buttons 0 and 2 and releases 1 and 3.
    SDL_JoystickSetVirtualButton(stick, button,
                                 (buttons >> button & 1) != 0 ? SDL_PRESSED : SDL_RELEASED);
  }
}

void VirtualJoystick::unplug() {
  if (joystick != nullptr) {
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
    // Both members are reset, so the destructor finds nothing left to do after an explicit unplug.
    joystick = nullptr;
  }
  if (device >= 0) {
    SDL_JoystickDetachVirtual(device);
    device = -1;
  }
}

VirtualGameController::VirtualGameController(bool addMapping) {
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 &&
      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    return;
  }
  // Zeroed first, so that the fields and callbacks not set below are empty.
  SDL_VirtualJoystickDesc description{};
  description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  description.naxes = virtualAxes;
  description.nbuttons = padButtons;
  description.nhats = 1;
  description.vendor_id = padVendor;
  description.product_id = padProduct;
  description.name = padName;
  device = SDL_JoystickAttachVirtualEx(&description);
  if (device < 0) {
    return;
  }
  // Only now can the mapping be made: its line starts with the device's GUID, which exists once
  // the device is attached.
  if (addMapping) {
    SDL_GameControllerAddMapping(mappingLine().c_str());
  }
  joystick = SDL_JoystickOpen(device);
}

VirtualGameController::~VirtualGameController() {
  if (joystick != nullptr) {
    SDL_JoystickClose(static_cast<SDL_Joystick*>(joystick));
  }
  if (device >= 0) {
    SDL_JoystickDetachVirtual(device);
  }
}

bool VirtualGameController::mapped() const {
  return joystick != nullptr && SDL_IsGameController(device) == SDL_TRUE;
}

std::string VirtualGameController::mappingLine() const {
  // A GUID is written as 32 hexadecimal digits, plus the closing zero.
  char guid[33];
  SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
  // A file's lines count on the platform they name only.
  return std::string(guid) + "," + padMapping + "platform:" + SDL_GetPlatform() + ",";
}

void VirtualGameController::setStick(int x, int y) {
  auto* stick = static_cast<SDL_Joystick*>(joystick);
  SDL_JoystickSetVirtualAxis(stick, 0, static_cast<Sint16>(x));
  SDL_JoystickSetVirtualAxis(stick, 1, static_cast<Sint16>(y));
}

// The bits go to the hat unchanged: 1 up, 2 right, 4 down, 8 left, so 3 is up and right together
// and 0 lets go.
void VirtualGameController::setDirectionPad(unsigned directions) {
  SDL_JoystickSetVirtualHat(static_cast<SDL_Joystick*>(joystick), 0,
                            static_cast<Uint8>(directions));
}

void VirtualGameController::setButton(Button button, bool down) {
  // Whatever is neither a nor b counts as Start.
  const int number = button == Button::a   ? padButtonA
                     : button == Button::b ? padButtonB
                                           : padButtonStart;
  SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(joystick), number,
                               down ? SDL_PRESSED : SDL_RELEASED);
}

KeyRepeatCounter::KeyRepeatCounter() {
  // SDL keeps the address of the count, so the object must stay where it is while registered.
  SDL_AddEventWatch(countRepeat, &count);
}

KeyRepeatCounter::~KeyRepeatCounter() {
  // SDL finds the watch by callback and pointer together, so both must be the ones given on
  // construction.
  SDL_DelEventWatch(countRepeat, &count);
}

} // namespace SdlTestSupport
