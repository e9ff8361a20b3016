// Opened without waiting (O_NONBLOCK: a FIFO's open would wait for a
// writer), and then looked at through the descriptor, so that what is read
// is what was found to be a regular file.
#include "platform/files/readfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PlatformFiles {

std::optional<std::vector<std::uint8_t>> readFile(const char* path, std::size_t readLimit) {
  if (path == nullptr) {
    return std::nullopt;
  }
  const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    return std::nullopt;
  }
  std::optional<std::vector<std::uint8_t>> bytes;
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    bytes.emplace(readLimit);
    std::size_t length = 0;
    while (length < readLimit) {
      const ssize_t got = ::read(descriptor, bytes->data() + length, readLimit - length);
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got < 0) {
        bytes.reset();
        break;
      }
      if (got == 0) {
        break;
      }
      length += static_cast<std::size_t>(got);
    }
    if (bytes) {
      bytes->resize(length);
    }
  }
  ::close(descriptor);
  return bytes;
}

} // namespace PlatformFiles
