// The program's resources, the browser, the message box, failures and files.
#include "platform/common/replacefile.h"
#include "platform/sdl2/driver.h"
#include "platform/sdl2/xerrors.h"

#include "resources/embeddedresources.h"

#include <cstdio>
#include <vector>

namespace Driver {

std::span<const Resource> programResources() {
  static const std::vector<Resource> resources = [] {
    std::vector<Resource> all;
    for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
      all.push_back({resource.name, resource.type, resource.bytes});
    }
    return all;
  }();
  return resources;
}

void openAddress(const char* address) {
  // SDL starts xdg-open with the address as its one argument; no shell
  // ever sees it.
  SDL_OpenURL(address);
}

void showMessageBox(WindowId owner, const char* text, const char* caption) {
  const SdlDriver::WindowRecord* window = SdlDriver::state().findWindow(owner);
  auto show = [&] {
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_INFORMATION, caption, text,
                             window != nullptr ? window->window : nullptr);
  };
  SdlDriver::touchDisplay(show);
}

void reportFailure(const char* text) {
  std::fprintf(stderr, "%s\n", text);
}

bool replaceFile(const char* path, std::span<const std::uint8_t> bytes) {
  return PlatformCommon::replaceFile(path, bytes);
}

} // namespace Driver
