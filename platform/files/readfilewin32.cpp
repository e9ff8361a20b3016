// Windows has no FIFO to wait on among its files; a path that names a
// device or a folder is still refused before it is opened.
#include "platform/files/readfile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace PlatformFiles {

std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::size_t readLimit) {
  std::error_code failure;
  if (path == nullptr || !std::filesystem::is_regular_file(path, failure)) {
    return std::nullopt;
  }
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(readLimit);
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
  const bool readFailed = std::ferror(file) != 0;
  std::fclose(file);
  if (readFailed) {
    return std::nullopt;
  }
  return bytes;
}

} // namespace PlatformFiles
