#include "platform/common/replacefile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace PlatformCommon {

namespace {

constexpr int temporaryAttempts = 100;
// Keeps the temporary's name within the file-name limit for long targets.
constexpr std::size_t maximumNameStem = 64;

bool stepAllowed(const ReplaceFaultHook& beforeStep, ReplaceStep step) {
  return !beforeStep || beforeStep(step);
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (result < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    if (result == 0) {
      return false;
    }
    written += static_cast<std::size_t>(result);
  }
  return true;
}

bool flushDescriptor(int descriptor) {
  while (::fsync(descriptor) != 0) {
    if (errno != EINTR) {
      return false;
    }
  }
  return true;
}

// On Linux the descriptor is gone even when close reports EINTR.
bool closeDescriptor(int descriptor) {
  return ::close(descriptor) == 0 || errno == EINTR;
}

bool flushDirectory(const std::string& directory) {
  const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) {
    return false;
  }
  const bool flushed = flushDescriptor(descriptor);
  return closeDescriptor(descriptor) && flushed;
}

// A new, empty file beside the target, made so that it can be no existing
// file and no symbolic link: O_EXCL refuses any name already present.
int createTemporary(const std::string& directoryPrefix, const std::string& name,
                    std::string& temporaryPath) {
  static unsigned counter = 0;
  std::string stem(1, '.');
  stem.append(name, 0, maximumNameStem);
  stem.append(".").append(std::to_string(static_cast<long>(::getpid()))).append(".");
  for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
    temporaryPath = directoryPrefix + stem + std::to_string(counter++) + ".tmp";
    const int descriptor =
        ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  return -1;
}

} // namespace

bool replaceFile(const char* path, std::span<const std::uint8_t> bytes,
                 const ReplaceFaultHook& beforeStep) {
  if (path == nullptr) {
    return false;
  }
  const std::string target(path);
  const std::size_t slash = target.rfind('/');
  const std::string directoryPrefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
  if (name.empty()) {
    return false;
  }

  if (!stepAllowed(beforeStep, ReplaceStep::createTemporary)) {
    return false;
  }
  std::string temporaryPath;
  const int descriptor = createTemporary(directoryPrefix, name, temporaryPath);
  if (descriptor < 0) {
    return false;
  }
  const auto abandon = [&temporaryPath](int openDescriptor) {
    if (openDescriptor >= 0) {
      closeDescriptor(openDescriptor);
    }
    ::unlink(temporaryPath.c_str());
    return false;
  };

  if (!stepAllowed(beforeStep, ReplaceStep::write) || !writeAll(descriptor, bytes)) {
    return abandon(descriptor);
  }
  if (!stepAllowed(beforeStep, ReplaceStep::flushFile) || !flushDescriptor(descriptor)) {
    return abandon(descriptor);
  }
  if (!closeDescriptor(descriptor)) {
    return abandon(-1);
  }
  if (!stepAllowed(beforeStep, ReplaceStep::rename) ||
      ::rename(temporaryPath.c_str(), target.c_str()) != 0) {
    return abandon(-1);
  }
  // The new file is in place and whole; false only says that its directory
  // entry may not yet have reached the disk.
  if (!stepAllowed(beforeStep, ReplaceStep::flushDirectory)) {
    return false;
  }
  return flushDirectory(directoryPrefix.empty() ? "." : directoryPrefix);
}

} // namespace PlatformCommon
