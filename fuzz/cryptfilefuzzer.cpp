// libFuzzer target: every input as the best-score file, read by
// CryptFile::read into the four bytes of the score.
#include "fuzz/fuzztargets.h"
#include "platform/headless/headless.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Headless::reset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      FuzzTargets::checkScoreFile(std::span<const std::uint8_t>(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "CryptFile: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
