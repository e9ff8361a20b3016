// Reading a small file whole, for CryptFile::read: a regular file, or a link
// to one, and nothing else. A FIFO or a device is refused at once, never
// waited on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace PlatformFiles {

// The file's first `readLimit` bytes (all of them when it is shorter); none
// when there is no such file, it is no regular file or it cannot be read.
std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::size_t readLimit);

} // namespace PlatformFiles
