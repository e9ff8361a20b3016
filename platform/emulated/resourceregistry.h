// The program's resources by name and type, the name compared without
// regard to ASCII case, as Windows resource names are.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Emulated {

class ResourceRegistry {
public:
  // Copies the bytes in; a second resource of the same name and type
  // replaces the first.
  void add(const char* name, Platform::ResourceType type, std::span<const std::uint8_t> bytes);
  // As add, but refers to the bytes where they are, without a copy: for
  // bytes that outlive the registry, such as those compiled into the program.
  void addLasting(const char* name, Platform::ResourceType type,
                  std::span<const std::uint8_t> bytes);
  // The bytes, valid until the registry is cleared or destroyed; empty when
  // absent.
  std::span<const std::uint8_t> find(const char* name, Platform::ResourceType type) const;
  void clear();

private:
  struct Entry {
    std::string name; // folded to lower case
    Platform::ResourceType type;
    std::vector<std::uint8_t> copy;      // empty for lasting bytes
    std::span<const std::uint8_t> bytes; // the copy's, or the lasting ones
  };
  void put(const char* name, Platform::ResourceType type, std::vector<std::uint8_t> copy,
           std::span<const std::uint8_t> bytes);
  std::vector<Entry> entries;
};

} // namespace Emulated
