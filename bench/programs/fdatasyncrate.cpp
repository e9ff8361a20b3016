// rukato-fdatasync-rate: how many times a second the disk under a folder
// makes a small write durable, the limit of any store that syncs each
// commit. Writes 4 KiB at the next offset of a file it preallocated (as a
// write-ahead log is reused) and fdatasyncs it, for the given seconds, and
// prints the syncs a second as one number.
//
//   rukato-fdatasync-rate FOLDER [SECONDS]
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t blockSize = 4096;
constexpr off_t fileSize = 64 * 1024 * 1024;

} // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: rukato-fdatasync-rate FOLDER [SECONDS]\n");
    return 2;
  }
  const std::string path = std::string(argv[1]) + "/fdatasync-rate.bin";
  const double seconds = argc == 3 ? std::stod(argv[2]) : 3.0;
  const int file = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (file < 0 || posix_fallocate(file, 0, fileSize) != 0 || fsync(file) != 0) {
    std::fprintf(stderr, "rukato-fdatasync-rate: cannot prepare %s: %s\n", path.c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::array<char, blockSize> block{};
  const auto start = std::chrono::steady_clock::now();
  const auto end = start + std::chrono::duration<double>(seconds);
  long syncs = 0;
  off_t offset = 0;
  for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
    block[0] = static_cast<char>(syncs);
    if (pwrite(file, block.data(), block.size(), offset) != static_cast<ssize_t>(block.size()) ||
        fdatasync(file) != 0) {
      std::fprintf(stderr, "rukato-fdatasync-rate: %s\n", std::strerror(errno));
      return 1;
    }
    ++syncs;
    offset = (offset + static_cast<off_t>(blockSize)) % fileSize;
  }
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  close(file);
  unlink(path.c_str());
  std::printf("%.0f\n", static_cast<double>(syncs) / elapsed);
  return 0;
}
