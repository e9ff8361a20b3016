// Resources, the browser, the message box, files and the clock.
#include "platform/common/replacefile.h"
#include "platform/sdl2/backend.h"

#include <ctime>

// Seconds since 1970 cut to their low 32 bits: the count wraps to 0 in 2106, so take spans as
// unsigned differences.
std::uint32_t Platform::clockSeconds() {
  return static_cast<std::uint32_t>(std::time(nullptr));
}

std::span<const std::uint8_t> Platform::findResource(InstanceHandle, const char* name,
                                                     ResourceType type) {
  // A null name ends here with an empty span, so the lookup is handed real names only.
  if (name == nullptr) {
    return {};
  }
  return SdlBackend::backend().resources().find(name, type);
}

void Platform::openAddress(WindowHandle, const char* address) {
  // SDL starts xdg-open with the address as its one argument; no shell
  // ever sees it.
  if (address != nullptr) {
    SDL_OpenURL(address);
  }
}

void Platform::showMessageBox(WindowHandle owner, const char* text, const char* caption) {
  // With no live window for the handle, the box is shown without a parent.
  const Window* window = SdlBackend::backend().liveWindow(owner);
  // Null texts become empty strings before SDL gets them.
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption != nullptr ? caption : "",
                           text != nullptr ? text : "",
                           window != nullptr ? window->sdlWindow : nullptr);
}

bool Platform::replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  // The null test comes first, so a null path gives false and no file is touched.
  return path != nullptr && PlatformCommon::replaceFile(path, bytes);
}

Platform::FileUpdate Platform::updateFile(const char* path, std::size_t readLimit,
                                          const FileChange& change) {
  return PlatformCommon::updateFile(path, readLimit, change);
}
