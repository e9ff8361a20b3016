// rukato-verify-replay: plays a replay read from standard input with the
// game's own code on the headless backend, and says the score it proves.
//
//   rukato-verify-replay < rukato.replay
//
// Prints exactly one line "score N" on standard output and ends with status
// 0 when the replay parses, its last frame ends in Game Over, and N is the
// score at that Game Over. Otherwise prints one line starting "replay: "
// on standard error, why not, and ends with status 1. It reads nothing but
// its standard input (at most ReplayFile::maxBytes) and the resources built
// into it, and writes no file: a replay plays without the best-score file.
#include "framework/replayfile.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/installedcore.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

int refuse(const std::string& reason) {
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 1;
}

// At most one byte more than a replay may have, so that a larger input is
// told from one of the largest size.
std::optional<std::vector<std::uint8_t>> readStandardInput() {
#ifdef _WIN32
  _setmode(_fileno(stdin), _O_BINARY);
#endif
  std::vector<std::uint8_t> bytes;
  std::uint8_t block[65536];
  while (bytes.size() <= Morvane::ReplayFile::maxBytes) {
    const std::size_t got = std::fread(block, 1, sizeof block, stdin);
    bytes.insert(bytes.end(), block, block + got);
    if (got < sizeof block) {
      break;
    }
  }
  if (std::ferror(stdin) != 0) {
    return std::nullopt;
  }
  return bytes;
}

bool endsInGameOver(const GameCore& core) {
  return core.currentPhase == GameCore::gamePhaseIndex && core.phases != nullptr &&
         static_cast<const GamePhase&>(*core.phases[GameCore::gamePhaseIndex]).gameOver;
}

} // namespace

int main() {
  const std::optional<std::vector<std::uint8_t>> bytes = readStandardInput();
  if (!bytes) {
    return refuse("replay: cannot read standard input");
  }
  std::string error;
  const std::optional<Morvane::ReplayFile> replay = Morvane::ReplayFile::parse(*bytes, error);
  if (!replay) {
    return refuse(error);
  }

  Headless::reset();
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    Headless::registerResource(resource.name, resource.type, resource.bytes);
  }
  // The start-up reading, then one a frame.
  const long frames = static_cast<long>(replay->readingCount()) - 1;
  Headless::setTickLimit(frames);
  // Nothing reads the blits; over hours of play they would pile up.
  Headless::setFrameObserver([](const Headless::Frame&) { Headless::clearDrawCalls(); });

  GameCore core;
  installProgramCore(&core);
  GameCore::playOnNextRun(&*replay);
  core.run(nullptr);
  installProgramCore(nullptr);

  if (!core.windowOpened || Headless::tickCount() != frames) {
    return refuse("replay: the game stopped before the last frame");
  }
  if (!endsInGameOver(core)) {
    return refuse("replay: never reaches Game Over");
  }
  std::printf("score %u\n", static_cast<unsigned>(core.score));
  return 0;
}
