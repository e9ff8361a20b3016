// The C++ source that builds resources into the program: byte arrays and
// the table Resources::embedded() returns (resources/embeddedresources.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace SheetTool {

enum class EmbeddedType {
  bitmap,
  iconGroup,
};

struct EmbeddedFile {
  std::string name;
  EmbeddedType type = EmbeddedType::bitmap;
  std::vector<std::uint8_t> bytes;
};

std::string embeddingSource(const std::vector<EmbeddedFile>& files);

} // namespace SheetTool
