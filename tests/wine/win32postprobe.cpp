// The Windows build's post, alone: win32_post_probe ADDRESS FILE posts the
// file's bytes to the address with Platform::postBytes (WinHTTP) and prints
// the answer on a line "answer: TEXT", or "no answer" and ends with 3.
#include "platform/platform.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: win32_post_probe ADDRESS FILE\n");
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> body((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
  const std::optional<std::string> answer = Platform::postBytes(argv[1], body, 3000);
  if (!answer) {
    std::printf("no answer\n");
    return 3;
  }
  std::printf("answer: %s\n", answer->c_str());
  return 0;
}
