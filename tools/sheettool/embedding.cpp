#include "tools/sheettool/embedding.h"

#include <array>

namespace SheetTool {

namespace {

constexpr int bytesPerLine = 16;

const char* typeName(EmbeddedType type) {
  return type == EmbeddedType::bitmap ? "Platform::ResourceType::bitmap"
                                      : "Platform::ResourceType::iconGroup";
}

void appendBytes(std::string& source, const std::vector<std::uint8_t>& bytes) {
  constexpr std::array<char, 16> digits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                           '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  for (std::size_t index = 0; index < bytes.size(); ++index) {
    source += index % bytesPerLine == 0 ? "\n    " : " ";
    source += "0x";
    source += digits[bytes[index] >> 4];
    source += digits[bytes[index] & 0x0F];
    source += ',';
  }
}

} // namespace

std::string embeddingSource(const std::vector<EmbeddedFile>& files) {
  std::string source =
      "// Written by the sheet tool from the pictures in resources/. Do not edit:\n"
      "// edit those and build again.\n"
      "#include \"resources/embeddedresources.h\"\n"
      "\n"
      "namespace Resources {\n"
      "\n"
      "namespace {\n";
  for (std::size_t file = 0; file < files.size(); ++file) {
    source += "\nconstexpr std::uint8_t resource" + std::to_string(file) + "[" +
              std::to_string(files[file].bytes.size()) + "] = {";
    appendBytes(source, files[file].bytes);
    source += "\n};\n";
  }
  source += "\nconstexpr EmbeddedResource resources[] = {\n";
  for (std::size_t file = 0; file < files.size(); ++file) {
    source += "    {\"" + files[file].name + "\", " + typeName(files[file].type) + ", resource" +
              std::to_string(file) + "},\n";
  }
  source += "};\n"
            "\n"
            "} // namespace\n"
            "\n"
            "std::span<const EmbeddedResource> embedded() { return resources; }\n"
            "\n"
            "} // namespace Resources\n";
  return source;
}

} // namespace SheetTool
