// Durable replacement of a file on POSIX systems: the new bytes go to a
// temporary file beside the target, which is flushed and then renamed over
// it, so a crash at any moment leaves either the old file or the new one.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace PlatformCommon {

enum class ReplaceStep {
  createTemporary,
  write,
  flushFile,
  rename,
  flushDirectory,
};

// Called before each step; returning false makes that step fail as if the
// operating system had refused it (the tests' way to reach every failure).
using ReplaceFaultHook = std::function<bool(ReplaceStep step)>;

// True when the target holds exactly these bytes and that has reached the
// disk. A failure up to the rename leaves the old file untouched; a failure
// to flush the directory afterwards leaves the new file, whole, in place.
// Either way no temporary file is left behind.
bool replaceFile(const char* path, std::span<const std::uint8_t> bytes,
                 const ReplaceFaultHook& beforeStep = {});

} // namespace PlatformCommon
