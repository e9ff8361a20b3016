// Clock, keyboard, joystick, resources, shell, message box and files.
#include "platform/common/replacefile.h"
#include "platform/headless/state.h"

#include <string>

namespace Platform {

std::uint32_t clockSeconds() {
  return Headless::state().clockSeconds;
}

bool isKeyDown(int virtualKey) {
  const Headless::State& world = Headless::state();
  // keysDown has 256 entries, so codes 0 to 255 are looked up and -1 or 256 read as up. Without
  // focus a held key stays recorded but also reads as up.
  if (!world.focused || virtualKey < 0 || virtualKey >= static_cast<int>(world.keysDown.size())) {
    return false;
  }
  return world.keysDown[static_cast<std::size_t>(virtualKey)];
}

bool joystickCapabilities(unsigned joystickId, JoystickCapabilities& result) {
  const Headless::State& world = Headless::state();
  // Only id 0 can be attached. On false the caller's result is left as it was.
  if (joystickId != 0 || !world.joystickAttached) {
    return false;
  }
  result = world.joystickCapabilities;
  return true;
}

bool joystickPosition(unsigned joystickId, JoystickPosition& result) {
  const Headless::State& world = Headless::state();
  if (joystickId != 0 || !world.joystickAttached) {
    return false;
  }
  result = world.joystickPosition;
  return true;
}

std::span<const std::uint8_t> findResource(InstanceHandle, const char* name, ResourceType type) {
  return Headless::state().resources.find(name, type);
}

void openAddress(WindowHandle, const char* address) {
  // A null address is recorded as an empty string, because a std::string must not be built from a
  // null pointer; the call still counts as one entry.
  Headless::state().openedAddresses.emplace_back(address ? address : "");
}

void showMessageBox(WindowHandle owner, const char* text, const char* caption) {
  // Nothing waits for an answer here: the call appends one record, in call order, and returns at
  // once.
  Headless::state().messageBoxes.push_back(
      Headless::MessageBoxRecord{owner, text ? text : "", caption ? caption : ""});
}

bool replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  return PlatformCommon::replaceFile(path, bytes);
}

FileUpdate updateFile(const char* path, std::size_t readLimit, const FileChange& change) {
  return PlatformCommon::updateFile(path, readLimit, change);
}

} // namespace Platform
