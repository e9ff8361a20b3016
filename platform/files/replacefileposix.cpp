// The calls of a file save on POSIX, in the order savesequence.cpp runs
// them: the lock, the look at the old file, the leftovers, the replace by a
// temporary file and the write in place.
#include "platform/files/savesequence.h"

#include "platform/files/filesteps.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace PlatformFiles::SaveSequence {

namespace {

constexpr mode_t newFileMode = 0644;
constexpr mode_t permissionBits = 0777;
constexpr int maximumLinkHops = 8;
constexpr std::size_t readPiece = 4096;

std::string reasonOf(int error) {
  return std::strerror(error);
}

class Descriptor {
public:
  explicit Descriptor(int value = -1) : value(value) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }

  bool open() const { return value >= 0; }
  int get() const { return value; }
  // On Linux the descriptor is gone even when close reports EINTR.
  bool close() {
    if (value < 0) {
      return true;
    }
    const bool closed = ::close(value) == 0 || errno == EINTR;
    value = -1;
    return closed;
  }

private:
  int value;
};

// While it lives, a write beyond the file-size limit fails with EFBIG
// instead of ending the program with SIGXFSZ (as under "ulimit -f 0").
class FileSizeSignalIgnored {
public:
  FileSizeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    installed = ::sigaction(SIGXFSZ, &ignore, &previous) == 0;
  }
  FileSizeSignalIgnored(const FileSizeSignalIgnored&) = delete;
  FileSizeSignalIgnored& operator=(const FileSizeSignalIgnored&) = delete;
  ~FileSizeSignalIgnored() {
    if (installed) {
      ::sigaction(SIGXFSZ, &previous, nullptr);
    }
  }

private:
  struct sigaction previous {};
  bool installed = false;
};

// Fails with `error` when the fault tests refuse the step.
bool allowedOrFail(ReplaceStep step, int error) {
  if (fileStepAllowed(step)) {
    return true;
  }
  errno = error;
  return false;
}

bool writeAll(int descriptor, std::span<const std::uint8_t> bytes) {
  const FileSizeSignalIgnored sizeLimitFailsTheWrite;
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
      errno = EIO;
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

std::string folderOrDot(const Location& where) {
  return where.folder.empty() ? "." : where.folder;
}

bool flushFolder(const std::string& folder) {
  Descriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!descriptor.open()) {
    return false;
  }
  const bool flushed = flushDescriptor(descriptor.get());
  return descriptor.close() && flushed;
}

// No one but the player (or root) can rename or replace what stands in
// this folder.
bool folderKeptByPlayer(const std::string& folder) {
  struct stat status {};
  if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return false;
  }
  const bool ownedByPlayerOrRoot = status.st_uid == ::geteuid() || status.st_uid == 0;
  return ownedByPlayerOrRoot && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// A process of that number is gone (not merely another user's).
bool processGone(unsigned long process) {
  return process != static_cast<unsigned long>(::getpid()) &&
         ::kill(static_cast<pid_t>(process), 0) != 0 && errno == ESRCH;
}

// A new, empty file beside the target, made so that it can be no existing
// file and no symbolic link: O_EXCL refuses any name already present, and
// a name someone else made first (in a folder others may write) costs one
// more draw of a name.
int createTemporary(const Location& target, std::string& temporaryPath) {
  const auto process = static_cast<unsigned long>(::getpid());
  for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
    temporaryPath = target.temporaryPath(process);
    const int descriptor = ::open(
        temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (descriptor >= 0 || errno != EEXIST) {
      return descriptor;
    }
  }
  errno = EEXIST;
  return -1;
}

// The folder refuses new files, as opposed to a disk that is full.
bool folderRefusal(int error) {
  return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

const char* const pathSeparators = "/";

// A symbolic link the player made in a folder only the player can change is
// followed, to a regular file, through at most a few links; anything else
// is replaced where it is.
Location resolve(const Location& given) {
  Location where = given;
  for (int hop = 0; hop < maximumLinkHops; ++hop) {
    struct stat link {};
    if (::lstat(where.path().c_str(), &link) != 0) {
      return given;
    }
    if (!S_ISLNK(link.st_mode)) {
      return hop == 0 || !S_ISREG(link.st_mode) ? given : where;
    }
    if (link.st_uid != ::geteuid() || !folderKeptByPlayer(folderOrDot(where))) {
      return given;
    }
    std::string text(static_cast<std::size_t>(link.st_size) + 1, '\0');
    const ssize_t length = ::readlink(where.path().c_str(), text.data(), text.size());
    if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) {
      return given;
    }
    text.resize(static_cast<std::size_t>(length));
    where = locate(text.front() == '/' ? text : where.folder + text, pathSeparators);
    if (where.name.empty()) {
      return given;
    }
  }
  return given;
}

// An advisory lock held for the life of the object, on ".NAME.lock" beside
// the target or, where no such file can be made (a read-only folder), on
// the target itself. Not had within a short wait, the save goes ahead unlocked:
// a program stopped in the middle of its save must not cost this one.
SaveLock::SaveLock(const Location& target) {
  if (!fileStepAllowed(ReplaceStep::lock)) {
    return;
  }
  constexpr int lockFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  int descriptor = ::open(target.lockPath().c_str(), lockFlags | O_CREAT, newFileMode);
  if (descriptor < 0) {
    descriptor = ::open(target.path().c_str(), lockFlags);
  }
  struct stat status {};
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    if (descriptor >= 0) {
      ::close(descriptor);
    }
    return;
  }
  const auto giveUp = std::chrono::steady_clock::now() + lockWait;
  while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUp) {
      ::close(descriptor);
      return;
    }
    std::this_thread::sleep_for(lockRetry);
  }
  handle = descriptor;
}

// Closing the descriptor gives the lock back.
SaveLock::~SaveLock() {
  if (handle >= 0) {
    ::close(static_cast<int>(handle));
  }
}

// Looks at the target without following a link (a link the save follows
// has been resolved already; any other is replaced, never read through)
// and, when `read` is set, reads its first `readLimit` bytes. A target that
// is there but cannot be read then is a refusal.
std::optional<std::string> inspect(const Location& target, bool read, std::size_t readLimit,
                                   OldFile& old) {
  const std::string path = target.path();
  const auto unreadable = [&path](int error) {
    return path + " cannot be read (" + reasonOf(error) + ")";
  };
  struct stat status {};
  if (!read) {
    if (::lstat(path.c_str(), &status) != 0) {
      return std::nullopt;
    }
  } else {
    if (!allowedOrFail(ReplaceStep::read, EIO)) {
      return unreadable(errno);
    }
    Descriptor descriptor(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!descriptor.open()) {
      if (errno == ENOENT || errno == ELOOP) {
        return std::nullopt;
      }
      return unreadable(errno);
    }
    if (::fstat(descriptor.get(), &status) != 0) {
      return unreadable(errno);
    }
    while (S_ISREG(status.st_mode) && old.head.size() < readLimit) {
      const std::size_t start = old.head.size();
      old.head.resize(std::min(readLimit, start + readPiece));
      const ssize_t got =
          ::read(descriptor.get(), old.head.data() + start, old.head.size() - start);
      old.head.resize(start + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
      if (got < 0 && errno != EINTR) {
        return unreadable(errno);
      }
      if (got == 0) {
        break;
      }
    }
  }
  if (S_ISDIR(status.st_mode)) {
    return path + " is a folder";
  }
  old.regular = S_ISREG(status.st_mode);
  old.permissions = status.st_mode & permissionBits;
  return std::nullopt;
}

// Removes the temporaries that saves of this target left when their process
// was killed: only names of their patterns, only regular files of this user,
// only in the target's folder.
void removeLeftovers(const Location& target) {
  DIR* folder = ::opendir(folderOrDot(target).c_str());
  if (folder == nullptr) {
    return;
  }
  std::vector<std::string> gone;
  while (const dirent* entry = ::readdir(folder)) {
    const std::optional<unsigned long> process = leftoverProcess(entry->d_name, target);
    if (process && processGone(*process)) {
      gone.emplace_back(entry->d_name);
    }
  }
  for (const std::string& name : gone) {
    struct stat status {};
    if (::fstatat(::dirfd(folder), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode) && status.st_uid == ::geteuid()) {
      ::unlinkat(::dirfd(folder), name.c_str(), 0);
    }
  }
  ::closedir(folder);
}

// Writes the bytes over the old file itself and flushes them: for a file
// that may be written in a folder that takes no new file. Not atomic, so
// only the way out when the replace cannot be made.
bool writeInPlace(const Location& target, std::span<const std::uint8_t> bytes) {
  if (!allowedOrFail(ReplaceStep::writeInPlace, EACCES)) {
    return false;
  }
  Descriptor descriptor(
      ::open(target.path().c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat status {};
  if (!descriptor.open() || ::fstat(descriptor.get(), &status) != 0) {
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    errno = EINVAL;
    return false;
  }
  return writeAll(descriptor.get(), bytes) &&
         ::ftruncate(descriptor.get(), static_cast<off_t>(bytes.size())) == 0 &&
         flushDescriptor(descriptor.get()) && descriptor.close();
}

Replacement replaceByTemporary(const Location& target, const OldFile& old,
                               std::span<const std::uint8_t> bytes,
                               const StillAsRead& stillAsRead) {
  Replacement result;
  std::string temporaryPath;
  const auto failed = [&result](int error) {
    result.reason = reasonOf(error);
    return result;
  };
  if (!allowedOrFail(ReplaceStep::createTemporary, EACCES)) {
    result.temporaryRefused = true;
    return failed(errno);
  }
  Descriptor descriptor(createTemporary(target, temporaryPath));
  if (!descriptor.open()) {
    result.temporaryRefused = folderRefusal(errno);
    return failed(errno);
  }
  const auto abandon = [&](int error) {
    descriptor.close();
    ::unlink(temporaryPath.c_str());
    return failed(error);
  };
  // Where the file system keeps no such bits, the save goes on without them.
  if (old.regular) {
    ::fchmod(descriptor.get(), old.permissions);
  }
  if (!allowedOrFail(ReplaceStep::write, ENOSPC) || !writeAll(descriptor.get(), bytes)) {
    return abandon(errno);
  }
  if (!allowedOrFail(ReplaceStep::flushFile, EIO) || !flushDescriptor(descriptor.get())) {
    return abandon(errno);
  }
  if (!descriptor.close()) {
    return abandon(errno);
  }
  // Nothing slow (no flush) lies between this last look and the rename.
  if (!stillAsRead()) {
    ::unlink(temporaryPath.c_str());
    result.superseded = true;
    return result;
  }
  if (!allowedOrFail(ReplaceStep::rename, EIO) ||
      ::rename(temporaryPath.c_str(), target.path().c_str()) != 0) {
    return abandon(errno);
  }
  // The new file is in place and whole; a failure now only says that its
  // folder entry may not yet have reached the disk.
  if (!allowedOrFail(ReplaceStep::flushDirectory, EIO) || !flushFolder(folderOrDot(target))) {
    return failed(errno);
  }
  result.stored = true;
  return result;
}

std::string lastReason() {
  return reasonOf(errno);
}

} // namespace PlatformFiles::SaveSequence
