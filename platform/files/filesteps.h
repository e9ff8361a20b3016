// The steps of a file save, and the seam through which the fault tests make
// any of them fail. The program links filesteps.cpp, where every step is
// allowed; a test program links a definition of its own in its place
// (tests/filefaults.cpp), which the linker then takes instead of the
// library's.
#pragma once

namespace PlatformFiles {

enum class ReplaceStep {
  lock,
  read,
  createTemporary,
  write,
  flushFile,
  rename,
  flushDirectory,
  writeInPlace,
};

// Asked before each step; false makes that step fail as if the operating
// system had refused it (a lock that is not had, an I/O error, a folder
// that refuses the file).
bool fileStepAllowed(ReplaceStep step);

} // namespace PlatformFiles
