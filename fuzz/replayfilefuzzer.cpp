// libFuzzer target: every input as a replay file, read by ReplayFile::parse
// as the verifier reads what anyone sends.
#include "fuzz/fuzztargets.h"

#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string problem =
      FuzzTargets::checkReplayFile(std::span<const std::uint8_t>(data, size));
  if (!problem.empty()) {
    std::fprintf(stderr, "ReplayFile: %s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
