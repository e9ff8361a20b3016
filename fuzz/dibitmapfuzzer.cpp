// libFuzzer target: every input as a .bmp file for DIBitmap::loadFile and,
// past its first 14 bytes, as the packed bitmap resource for loadResource.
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
  const std::span<const std::uint8_t> bytes(data, size);
  for (auto check : {FuzzTargets::checkBitmapFile, FuzzTargets::checkBitmapResource}) {
    if (const std::string problem = check(bytes); !problem.empty()) {
      std::fprintf(stderr, "DIBitmap: %s\n", problem.c_str());
      std::abort();
    }
  }
  return 0;
}
