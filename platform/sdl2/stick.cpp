/*
 * Turns a plugged-in device into the position the game polls. Opening tries SDL's game controller
 * layer first and falls back to the plain joystick; reading then takes the mapped or the raw path
 * by whether a controller handle is held. Mappings are loaded before SDL is asked about the
 * device, because it answers from the mappings it has by then. The two handles are also the record
 * of ownership, which closing relies on.
 */
#include "platform/sdl2/stick.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace SdlDriver {

namespace {

constexpr const char* mappingsFileName = "gamecontrollerdb.txt";
constexpr const char* configurationFolderName = "rukato";
constexpr unsigned axisMinimum = 0;
constexpr unsigned axisMaximum = 65535;
constexpr int axisOffset = 32768; // SDL's axes are signed 16-bit
constexpr int buttonBits = 32;
constexpr unsigned button1 = 1u << 0;
constexpr unsigned button2 = 1u << 1;
constexpr unsigned button3 = 1u << 2;
constexpr unsigned button4 = 1u << 3;

unsigned axisValue(Sint16 value) {
  // Shifts SDL's signed range to start at 0: -32768 gives 0, the centre 0 gives 32768, and 32767
  // gives 65535.
  return static_cast<unsigned>(value + axisOffset);
}

// $XDG_CONFIG_HOME/rukato, or ~/.config/rukato; empty without a home.
std::string configurationFolder() {
  const char* configHome = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute path counts; a relative or empty value is passed over and HOME decides.
  if (configHome != nullptr && configHome[0] == '/') {
    return std::string(configHome) + "/" + configurationFolderName;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') {
    return std::string(home) + "/.config/" + configurationFolderName;
  }
  return {};
}

void addMappingsFrom(const std::string& folder) {
  if (folder.empty()) {
    return;
  }
  // A file that is missing or unreadable adds nothing, and that is all.
  SDL_RWops* file = SDL_RWFromFile((folder + "/" + mappingsFileName).c_str(), "rb");
  if (file != nullptr) {
    // The 1 makes SDL close the file once it has read it, so it must not be closed here.
    SDL_GameControllerAddMappingsFromRW(file, 1);
  }
}

// A d-pad pressed drives its axis to the end, over whatever the stick says.
unsigned steer(unsigned stick, bool towardsMinimum, bool towardsMaximum) {
  // Left alone gives 0 and right alone 65535; with both or neither pressed the stick's own value
  // stands.
  if (towardsMinimum != towardsMaximum) {
    return towardsMinimum ? axisMinimum : axisMaximum;
  }
  return stick;
}

} // namespace

bool Stick::loadMappings() {
  // Asking first keeps SDL's count of starts from growing with every stick opened.
  if (SDL_WasInit(SDL_INIT_GAMECONTROLLER) == 0 &&
      SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    return false;
  }
  static bool filesAdded = false;
  if (!filesAdded) {
    // Set before the files are tried, so they are looked for once per run even when none is found.
    filesAdded = true;
    if (char* base = SDL_GetBasePath()) {
      std::string folder = base;
      SDL_free(base);
      // SDL's base path ends in a separator, and addMappingsFrom() puts in its own.
      if (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
      }
      addMappingsFrom(folder);
    }
    addMappingsFrom(configurationFolder());
  }
  return true;
}

bool Stick::open(int deviceIndex) {
  // Lets go of an earlier stick first, so open() may be called again on the same object.
  close();
  if (loadMappings() && SDL_IsGameController(deviceIndex) == SDL_TRUE) {
    controller = SDL_GameControllerOpen(deviceIndex);
    // This handle belongs to the controller and is not to be closed by itself.
    joystick = controller != nullptr ? SDL_GameControllerGetJoystick(controller) : nullptr;
  }
  // Reached for a device without a mapping, but also when the controller part or the controller
  // itself could not be opened.
  if (joystick == nullptr) {
    joystick = SDL_JoystickOpen(deviceIndex);
  }
  return joystick != nullptr;
}

void Stick::close() {
  // Closing the controller releases its joystick too; closing both would release it twice.
  if (controller != nullptr) {
    SDL_GameControllerClose(controller);
  } else if (joystick != nullptr) {
    SDL_JoystickClose(joystick);
  }
  controller = nullptr;
  joystick = nullptr;
}

// Instance ids stay with a device while it is plugged in, whereas device indexes shift as others
// come and go.
bool Stick::is(SDL_JoystickID instanceId) const {
  return joystick != nullptr && SDL_JoystickInstanceID(joystick) == instanceId;
}

bool Stick::read(Platform::JoystickPosition& position) const {
  // On failure the caller's position is left as it was.
  if (joystick == nullptr || SDL_JoystickGetAttached(joystick) != SDL_TRUE) {
    return false;
  }
  position.buttons = 0;
  if (controller == nullptr) {
    position.x = axisValue(SDL_JoystickGetAxis(joystick, 0));
    position.y = axisValue(SDL_JoystickGetAxis(joystick, 1));
    // The buttons field is filled bit by bit, and a shift by 32 or more would be undefined for a
    // 32-bit value.
    const int buttons = std::min(SDL_JoystickNumButtons(joystick), buttonBits);
    for (int button = 0; button < buttons; ++button) {
      if (SDL_JoystickGetButton(joystick, button) != 0) {
        position.buttons |= 1u << button;
      }
    }
    return true;
  }
  const auto down = [this](SDL_GameControllerButton button) {
    return SDL_GameControllerGetButton(controller, button) != 0;
  };
  position.x = steer(axisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX)),
                     down(SDL_CONTROLLER_BUTTON_DPAD_LEFT), down(SDL_CONTROLLER_BUTTON_DPAD_RIGHT));
  // Up is the low end of the axis, as it is in SDL: it gives 0, and down 65535.
  position.y = steer(axisValue(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY)),
                     down(SDL_CONTROLLER_BUTTON_DPAD_UP), down(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
  // The game knows button 1 (start a game, leave "Game Over"): A or Start.
  if (down(SDL_CONTROLLER_BUTTON_A) || down(SDL_CONTROLLER_BUTTON_START)) {
    position.buttons |= button1;
  }
  if (down(SDL_CONTROLLER_BUTTON_B)) {
    position.buttons |= button2;
  }
  if (down(SDL_CONTROLLER_BUTTON_X)) {
    position.buttons |= button3;
  }
  if (down(SDL_CONTROLLER_BUTTON_Y)) {
    position.buttons |= button4;
  }
  return true;
}

} // namespace SdlDriver
