// rukato-watch: the web game playing a verified entry's replay in place of
// the player. The page (watch.js) has put the replay at replayPath before
// the program starts; the game then runs with the replay's generator, seed
// and input, frame for frame as it was played, in a folder of memory only,
// so that nothing it saves reaches the viewer's own best score in the
// browser's storage. A replay this build cannot read (another version, an
// unknown generator, damaged) is said so in the page instead of played.
#include "framework/replayfile.h"
#include "game/gamecore.h"
#include "platform/emulated/moduleinstance.h"
#include "platform/web/browser.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* replayPath = "/replay/rukato.replay";
// Not the web game's /rukato, which is the browser's storage.
constexpr const char* playDirectory = "/watching";

std::optional<Morvane::ReplayFile> loadReplay(std::string& error) {
  std::ifstream file(replayPath, std::ios::binary);
  if (!file) {
    error = "replay: not loaded";
    return std::nullopt;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                        std::istreambuf_iterator<char>()};
  return Morvane::ReplayFile::parse(bytes, error);
}

} // namespace

int main() {
  std::string error;
  const std::optional<Morvane::ReplayFile> replay = loadReplay(error);
  if (!replay) {
    WebBrowser::showMessageBox(("This replay cannot be played here (" + error + ").").c_str(),
                               "RuKaTo");
    return 1;
  }
  ::mkdir(playDirectory, 0755);
  if (::chdir(playDirectory) != 0) {
    return 1;
  }
  GameCore::playOnNextRun(&*replay);
  return Platform::applicationMain(Emulated::moduleInstance());
}
