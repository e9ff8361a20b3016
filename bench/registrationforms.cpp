// rukato-registration-forms N: N lines, each the score part of a valid
// registration form (cryptscore and checksum) for the scores 0 to N-1, for
// load tools that add a name of their own to each (bench/ranking/register.lua).
#include "ranking/scorecheck.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const long count = argc == 2 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (count <= 0) {
    std::fprintf(stderr, "usage: rukato-registration-forms N\n");
    return 2;
  }
  for (long i = 0; i < count; ++i) {
    const auto score = static_cast<std::uint32_t>(i);
    std::printf("title=rukato&command=register&cryptscore=%d&checksum=%d\n",
                static_cast<std::int32_t>(ScoreCheck::cryptScore(score)),
                static_cast<std::int32_t>(ScoreCheck::checksum(score)));
  }
  return 0;
}
