/*
 * Keeps copies of resources under a name and a type, in a list searched from front to back; add
 * and find fold the name the same way, so that case does not matter.
 */
#include "platform/common/resourceregistry.h"

#include <algorithm>
#include <utility>

namespace PlatformCommon {

namespace {

// Folds only A to Z, whatever the locale; other bytes stay as they are. The name must not be null,
// which both callers check first.
std::string foldedName(const char* name) {
  std::string folded(name);
  std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  });
  return folded;
}

} // namespace

void ResourceRegistry::add(const char* name, Platform::ResourceType type,
                           std::span<const std::uint8_t> bytes) {
  if (name == nullptr) {
    return;
  }
  std::string folded = foldedName(name);
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  for (Entry& entry : entries) {
    if (entry.type == type && entry.name == folded) {
      // Replacing keeps one entry for each name and type. Spans that find gave for the old bytes
      // must not be used afterwards, nor after clear.
      entry.bytes = std::move(copy);
      return;
    }
  }
  entries.push_back(Entry{std::move(folded), type, std::move(copy)});
}

std::span<const std::uint8_t> ResourceRegistry::find(const char* name,
                                                     Platform::ResourceType type) const {
  if (name == nullptr) {
    return {};
  }
  const std::string folded = foldedName(name);
  for (const Entry& entry : entries) {
    if (entry.type == type && entry.name == folded) {
      return entry.bytes;
    }
  }
  // A missing resource and one stored with no bytes both come back with size 0.
  return {};
}

void ResourceRegistry::clear() {
  entries.clear();
}

} // namespace PlatformCommon
