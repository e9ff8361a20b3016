/*
 * Keeps the resources in a plain list that is searched from the front. Both ways of adding end in
 * put, which holds one entry for each pair of folded name and type. An entry's span points either
 * into its own copy or at the caller's bytes, so find returns it without having to know which.
 */
#include "platform/emulated/resourceregistry.h"

#include <algorithm>
#include <utility>

namespace Emulated {

namespace {

// Folds A to Z alone and leaves other bytes unchanged, whatever the locale. The name must not be
// null; callers test that first.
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
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  // A moved vector keeps its buffer, so the span stays valid as the entry
  // moves.
  const std::span<const std::uint8_t> copied = copy;
  put(name, type, std::move(copy), copied);
}

void ResourceRegistry::addLasting(const char* name, Platform::ResourceType type,
                                  std::span<const std::uint8_t> bytes) {
  put(name, type, {}, bytes);
}

void ResourceRegistry::put(const char* name, Platform::ResourceType type,
                           std::vector<std::uint8_t> copy, std::span<const std::uint8_t> bytes) {
  if (name == nullptr) {
    return;
  }
  std::string folded = foldedName(name);
  for (Entry& entry : entries) {
    if (entry.type == type && entry.name == folded) {
      // Copy and span change together, or the span would still point into the buffer given up
      // here.
      entry.copy = std::move(copy);
      entry.bytes = bytes;
      return;
    }
  }
  entries.push_back(Entry{std::move(folded), type, std::move(copy), bytes});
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
  // A resource added with no bytes looks the same to the caller as an absent one.
  return {};
}

void ResourceRegistry::clear() {
  entries.clear();
}

} // namespace Emulated
