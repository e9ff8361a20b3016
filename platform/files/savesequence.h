// What the file saves of every system share: the names a save makes beside
// its target, the order of its steps and the words of a failure. Each
// system's file (replacefileposix.cpp, replacefilewin32.cpp) defines the calls declared below.
#pragma once

#include "platform/platform.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace PlatformFiles::SaveSequence {

inline constexpr int temporaryAttempts = 100;
// How often a save starts again on a file that another save replaced while
// it wrote its own, before it gives up.
inline constexpr int changedFileAttempts = 8;
// Long enough for any other save of five bytes, short enough that a program
// stopped in the middle of its save never holds the game up for long.
inline constexpr std::chrono::milliseconds lockWait{2000};
inline constexpr std::chrono::milliseconds lockRetry{5};

// A path split into its folder ("" or ending in a separator) and its name.
struct Location {
  std::string folder;
  std::string name;

  std::string path() const { return folder + name; }
  // ".NAME.lock": the lock every save of this file holds.
  std::string lockPath() const;
  // ".NAME.PID.XXXXXX.tmp", XXXXXX six letters or digits drawn afresh at
  // random: a temporary of this process whose name no one can make first.
  std::string temporaryPath(unsigned long processId) const;
  // ".NAME.*.tmp": every temporary of this target, for a search of its folder.
  std::string leftoverPattern() const;
};

// Splits at the last of `separators`.
Location locate(const std::string& path, const char* separators);

// The process that made a temporary of this target, when `entry` is such a
// name: ".NAME.PID.XXXXXX.tmp", or ".NAME.PID.N.tmp" as older versions of
// the game named them.
std::optional<unsigned long> leftoverProcess(const std::string& entry, const Location& target);

// What stands at the target before the save.
struct OldFile {
  bool regular = false;
  unsigned permissions = 0;       // the mode's bits on POSIX, the read-only attribute on Windows
  std::vector<std::uint8_t> head; // at most the read limit, when read
};

// How the replace by a temporary file went; `reason` is why its step failed,
// `temporaryRefused` says the folder took no new file and `superseded` that
// the target was found changed right before the rename, which was then not
// made.
struct Replacement {
  bool stored = false;
  bool temporaryRefused = false;
  bool superseded = false;
  std::string reason;
};

// Asked right before the new file takes the target's place: whether the
// target still holds what the save read from it.
using StillAsRead = std::function<bool()>;

// The calls of one system, which its replacefileposix.cpp or replacefilewin32.cpp defines.

// The file to replace (a link followed, where links may be).
Location resolve(const Location& given);

// Holds the lock of a save while it lives; given up after a short wait.
class SaveLock {
public:
  explicit SaveLock(const Location& target);
  SaveLock(const SaveLock&) = delete;
  SaveLock& operator=(const SaveLock&) = delete;
  ~SaveLock();

private:
  std::intptr_t handle = -1; // a descriptor or a HANDLE; -1 for none
};

// Looks at the target and, when `read` is set, reads at most `readLimit`
// of its bytes; the words of a refusal when it must not be replaced.
std::optional<std::string> inspect(const Location& target, bool read, std::size_t readLimit,
                                   OldFile& old);
void removeLeftovers(const Location& target);
Replacement replaceByTemporary(const Location& target, const OldFile& old,
                               std::span<const std::uint8_t> bytes, const StillAsRead& stillAsRead);
bool writeInPlace(const Location& target, std::span<const std::uint8_t> bytes);
// Why the last call failed, in words.
std::string lastReason();
// What splits a path into folders.
extern const char* const pathSeparators;

// The steps of a save in order; with `change` null the bytes are `given`
// and the old file is not read. An update looks at the target again right
// before its new file takes its place (after the flush, the slow part) and
// before a write in place; when another save changed it meanwhile (one that
// went ahead without the lock, or that this one gave up waiting for), the
// change is made again on what that save left, and the save gives way when
// that is what the file holds already.
Platform::FileUpdate saveInOrder(const char* path, std::size_t readLimit,
                                 const Platform::FileChange* change,
                                 std::span<const std::uint8_t> given);

} // namespace PlatformFiles::SaveSequence
