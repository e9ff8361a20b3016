// The program's resources for the drivers whose program has them compiled
// in (resources/), rather than registered by a script.
#include "platform/emulated/driver.h"

#include "resources/embeddedresources.h"

#include <vector>

std::span<const Driver::Resource> Driver::programResources() {
  static const std::vector<Resource> resources = [] {
    std::vector<Resource> all;
    for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
      all.push_back({resource.name, resource.type, resource.bytes});
    }
    return all;
  }();
  return resources;
}
