// The clock, the keyboard and the joystick, the program's resources, the
// browser and the message box: the driver's, looked up or passed on; and the
// files, read and saved the same way beneath every driver.
#include "platform/emulated/state.h"
#include "platform/files/readfile.h"
#include "platform/files/replacefile.h"

#include <cstdio>

std::uint32_t Platform::clockSeconds() {
  return Driver::wallClockSeconds();
}

// Null becomes an empty text, so the driver is handed a string in either case.
void Platform::reportFailure(const char* text) {
  Driver::reportFailure(text != nullptr ? text : "");
}

// Goes straight to standard error and not through the driver. Null is replaced because printing it
// with %s is undefined.
void Platform::reportProblem(const char* text) {
  std::fprintf(stderr, "%s\n", text != nullptr ? text : "");
}

bool Platform::isKeyDown(int virtualKey) {
  return Driver::isKeyDown(virtualKey);
}

// A closed or unknown window has no focus, and the driver is not asked about it.
bool Platform::windowHasFocus(WindowHandle handle) {
  const Window* window = Emulated::openWindow(handle);
  return window != nullptr && Driver::hasFocus(window->id);
}

bool Platform::joystickCapabilities(unsigned joystickId, JoystickCapabilities& result) {
  return Driver::joystickCapabilities(joystickId, result);
}

bool Platform::joystickPosition(unsigned joystickId, JoystickPosition& result) {
  return Driver::joystickPosition(joystickId, result);
}

std::span<const std::uint8_t> Platform::findResource(InstanceHandle, const char* name,
                                                     ResourceType type) {
  Emulated::State& world = Emulated::state();
  // The program's own resources join the registry at the first lookup, once per state. Since
  // adding replaces an entry of the same name and type, they displace one registered before that
  // lookup, while one registered afterwards displaces them. They are added without a copy, which
  // works because a driver's resource bytes live as long as the program.
  if (!world.programResourcesAdded) {
    for (const Driver::Resource& resource : Driver::programResources()) {
      world.resources.addLasting(resource.name, resource.type, resource.bytes);
    }
    world.programResourcesAdded = true;
  }
  return world.resources.find(name, type);
}

// The window is not used; a null address does nothing.
void Platform::openAddress(WindowHandle, const char* address) {
  if (address != nullptr) {
    Driver::openAddress(address);
  }
}

std::optional<std::string> Platform::postBytes(const char* address,
                                               std::span<const std::uint8_t> body,
                                               unsigned timeoutMilliseconds) {
  // Keeps the driver's precondition that the address is not null; the caller sees no answer.
  if (address == nullptr) {
    return std::nullopt;
  }
  return Driver::postBytes(address, body, timeoutMilliseconds);
}

void Platform::announce(WindowHandle handle, const char* text) {
  const Window* window = Emulated::openWindow(handle);
  // Without an open window the line is dropped, as the driver needs an id to announce it for.
  if (window != nullptr && text != nullptr) {
    Driver::announce(window->id, text);
  }
}

void Platform::showMessageBox(WindowHandle owner, const char* text, const char* caption) {
  const Window* window = Emulated::openWindow(owner);
  // Unlike an announcement, the box is still shown when the owner is closed or null: id 0 then
  // tells the driver that there is no owner.
  Driver::showMessageBox(window != nullptr ? window->id : 0, text != nullptr ? text : "",
                         caption != nullptr ? caption : "");
}

std::optional<std::vector<std::uint8_t>> Platform::readFile(const char* path,
                                                            std::size_t readLimit) {
  return PlatformFiles::readFile(path, readLimit);
}

bool Platform::replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  // A null path counts as a failed save, and the file code is not reached.
  return path != nullptr && PlatformFiles::replaceFile(path, bytes);
}

Platform::FileUpdate Platform::updateFile(const char* path, std::size_t readLimit,
                                          const FileChange& change) {
  // Answered before the change is passed on, so it is not run when there is no path.
  if (path == nullptr) {
    return {false, "no file was named"};
  }
  return PlatformFiles::updateFile(path, readLimit, change);
}
