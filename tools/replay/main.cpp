// rukato-replay: runs the real program on the headless backend, from a seed
// and an input script, and prints what every frame showed. For tests, for
// benchmarks, and to reproduce a game from its seed.
#include "framework/dibitmap.h"
#include "framework/random.h"
#include "framework/replayfile.h"
#include "game/gamecore.h"
#include "game/mainwindow.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"
#include "tools/replay/framesummary.h"
#include "tools/replay/inputscript.h"
#include "tools/replay/invariants.h"
#include "tools/replay/randominput.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Printed by --help. The options and the column list are written out by hand, so a change to
// parseArguments() or Replay::summaryColumns has to be made here as well.
constexpr const char* usage = R"(Usage: rukato-replay --frames N [options]
       rukato-replay --replay FILE [--frames N] [options]

Runs RuKaTo on the headless backend (virtual clock, no screen) for at most N
frames and prints one line per frame the game showed.

Options:
  --seed N             the clock's seconds at start-up, from which the game
                       seeds its random generator (default 0)
  --generator NAME     the C library whose rand() the game draws from:
                       glibc (Linux, the default here), msvcrt (Windows) or
                       musl (the browser)
  --replay FILE        play a replay file (a rukato.replay): its generator,
                       seed and every frame's input, with the best score it
                       started with on the screen; every frame of it unless
                       --frames says fewer. Reads and writes no rukato.dat.
                       Excludes --seed, --generator, --script and
                       --random-input
  --frames N           stop after N frames unless the game ends earlier
  --script FILE        the input, one event per line:
                         10-25 key 0x27                      key down in frames 10 to 25
                         40 key space                        down in frame 40 only
                         100-120 joy x=0 y=32767 buttons=1   stick 0..65535, button bits
                         200-260 focus off                   the window loses the focus:
                                                             a game in play holds meanwhile
                         300 close                           the user closes the window
                       keys: virtual-key codes (0x.. or decimal), a letter or
                       digit, or space, escape, left, up, right, down, return;
                       '#' starts a comment
  --write-frames LIST  frames to save as 32-bit BMP files, e.g. 0,10-20,99
  --frame-dir DIR      where to save them, as frame-NNNNN.bmp (default .)
  --directory DIR      run in DIR, where the game reads and writes rukato.dat
                       (default: the current directory)
  --random-input SEED  random keys, joystick (plugged in and out) and focus
                       from this seed instead of a script: arrows held, Space
                       and Z tapped so that games start and end over and
                       over, H now and then; never Escape nor a close
  --check-invariants   after every frame check what must always hold (the
                       row of recent items, the sprites the layer reaches,
                       the score and the best score); each broken one is
                       printed as 'invariant FRAME TEXT' and the exit
                       status is 1
  --memory-every N     print 'memory FRAME KB' with the resident memory
                       every N frames
  --quiet              no line per frame
  --help               this text

Output: a first line starting with '#' names the columns; then one line per
shown frame, columns split by single spaces:
  frame phase score hiscore lives x y vx vy enemies stars items clouds recent particles crc32
frame is the tick that showed the picture (0 for the first); phase 0 is the
title, 1 the play screen; lives, the player's top-left x y and velocity
vx vy (four decimals) and the counts of enemies, stars, items, clouds and
recent items are '-' unless the play screen runs with a player; particles
counts the flying pieces; crc32 is the CRC-32 (as in zlib) of the picture's
0x00RRGGBB pixels as little-endian 32-bit words, top row first.
Events of a frame are printed just before its line:
  open FRAME ADDRESS   the game had the browser open ADDRESS
  message FRAME TEXT   the game showed an error message box
At the end: '# end frames=N' with the number of frames shown, and with
--check-invariants '# invariants frames=N broken=M games=G' (G the games
started).

Exit status: 0 after a run, 1 when an invariant was broken, 2 for wrong
arguments or an unreadable script or replay.
)";

// The optional members tell an option left out from one given with an ordinary value: "--seed 0"
// still conflicts with --replay. For the plain numbers, frames below 0 means not given and
// memoryEvery 0 means no memory lines.
struct Options {
  std::optional<std::uint32_t> seed;
  std::optional<Morvane::RandomFlavour> generator;
  std::optional<std::string> replayPath;
  long frames = -1;
  std::optional<std::string> scriptPath;
  std::vector<Replay::FrameRange> framesToWrite;
  std::string frameDirectory = ".";
  std::optional<std::string> directory;
  std::optional<std::uint32_t> randomInputSeed;
  bool checkInvariants = false;
  long memoryEvery = 0;
  bool quiet = false;
};

// Decimal only, unlike the numbers in a script: "0x10" stops at the x and is refused. For an
// unsigned Number a minus sign is refused too, and a value past its range, such as 4294967296 for
// a 32-bit seed, fails instead of wrapping.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Cuts one item off the front per round: "0,10-20,99" adds 0-0, 10-20 and 99-99. An empty item
// before a comma is refused, while a comma at the very end leaves an empty rest and ends the loop.
// Ranges are appended, so repeated --write-frames options add up.
bool parseFrameList(std::string_view text, std::vector<Replay::FrameRange>& ranges) {
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    Replay::FrameRange range;
    const std::size_t dash = item.find('-');
    if (dash == std::string_view::npos) {
      if (!parseNumber(item, range.first)) {
        return false;
      }
      range.last = range.first;
    } else if (!parseNumber(item.substr(0, dash), range.first) ||
               !parseNumber(item.substr(dash + 1), range.last) || range.last < range.first) {
      return false;
    }
    ranges.push_back(range);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

// Compares against the names the library gives its own flavours, so one added within
// randomFlavourCount is accepted without a change here. The match is exact, including case.
std::optional<Morvane::RandomFlavour> parseGenerator(std::string_view name) {
  for (int number = 0; number < Morvane::randomFlavourCount; ++number) {
    const auto flavour = static_cast<Morvane::RandomFlavour>(number);
    if (name == Morvane::randomFlavourName(flavour)) {
      return flavour;
    }
  }
  return std::nullopt;
}

// Reads the arguments; prints what is wrong and returns nothing on an error.
std::optional<Options> parseArguments(int argc, char** argv, bool& helpAsked) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    // Help also returns nothing, so helpAsked is what lets main() tell it from an error. Arguments
    // after it are not looked at.
    if (argument == "--help") {
      helpAsked = true;
      return std::nullopt;
    }
    // The options without a value are handled before the check below, which would otherwise refuse
    // them as the last argument and swallow the next argument elsewhere.
    if (argument == "--check-invariants" || argument == "--quiet") {
      (argument == "--quiet" ? options.quiet : options.checkInvariants) = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "rukato-replay: " << argument << " needs a value (see --help)\n";
      return std::nullopt;
    }
    const std::string_view value = argv[++i];
    bool valid = true;
    if (argument == "--seed") {
      std::uint32_t seed = 0;
      valid = parseNumber(value, seed);
      // Stored even when parsing failed; that does no harm, since the check after the chain then
      // returns nothing.
      options.seed = seed;
    } else if (argument == "--generator") {
      options.generator = parseGenerator(value);
      valid = options.generator.has_value();
    } else if (argument == "--replay") {
      options.replayPath = std::string(value);
    } else if (argument == "--frames") {
      valid = parseNumber(value, options.frames) && options.frames >= 0;
    } else if (argument == "--script") {
      options.scriptPath = std::string(value);
    } else if (argument == "--write-frames") {
      valid = parseFrameList(value, options.framesToWrite);
    } else if (argument == "--frame-dir") {
      options.frameDirectory = std::string(value);
    } else if (argument == "--directory") {
      options.directory = std::string(value);
    } else if (argument == "--random-input") {
      std::uint32_t seed = 0;
      valid = parseNumber(value, seed);
      options.randomInputSeed = seed;
    } else if (argument == "--memory-every") {
      valid = parseNumber(value, options.memoryEvery) && options.memoryEvery > 0;
    } else {
      std::cerr << "rukato-replay: unknown option " << argument << " (see --help)\n";
      return std::nullopt;
    }
    if (!valid) {
      std::cerr << "rukato-replay: bad value '" << value << "' for " << argument << "\n";
      return std::nullopt;
    }
  }
  // Only a replay brings its own length, so any other run needs an explicit limit.
  if (options.frames < 0 && !options.replayPath) {
    std::cerr << "rukato-replay: --frames N is required (see --help)\n";
    return std::nullopt;
  }
  // Checked after the loop so that the order of the options on the command line makes no
  // difference.
  if (options.replayPath &&
      (options.seed || options.generator || options.scriptPath || options.randomInputSeed)) {
    std::cerr << "rukato-replay: --replay plays its own seed and input (see --help)\n";
    return std::nullopt;
  }
  if (options.scriptPath && options.randomInputSeed) {
    std::cerr << "rukato-replay: --script and --random-input exclude each other\n";
    return std::nullopt;
  }
  return options;
}

// No path gives an empty script, which holds no keys and keeps the focus; an empty result means
// only that a named script could not be read or parsed, with the reason already printed.
std::optional<Replay::InputScript> loadScript(const std::optional<std::string>& path) {
  if (!path) {
    return Replay::InputScript();
  }
  std::ifstream file(*path, std::ios::binary);
  if (!file) {
    std::cerr << "rukato-replay: cannot read the script " << *path << "\n";
    return std::nullopt;
  }
  std::ostringstream text;
  text << file.rdbuf();
  std::string error;
  std::optional<Replay::InputScript> script = Replay::InputScript::parse(text.str(), error);
  if (!script) {
    std::cerr << "rukato-replay: " << *path << " " << error << "\n";
  }
  return script;
}

std::optional<Morvane::ReplayFile> loadReplay(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  // Reads at most one byte more than maxBytes, so an oversized file reaches parse() with a length
  // above the limit without being loaded whole.
  for (char c; bytes.size() <= Morvane::ReplayFile::maxBytes && file.get(c);) {
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  // A file that cannot be opened fails without reaching its end, which is the case caught here.
  // Reading to the end sets both the fail and the end flag, and stopping at the size limit sets
  // neither, so both go on to parse().
  if (!file && !file.eof()) {
    std::cerr << "rukato-replay: cannot read the replay " << path << "\n";
    return std::nullopt;
  }
  std::string error;
  std::optional<Morvane::ReplayFile> replay = Morvane::ReplayFile::parse(bytes, error);
  if (!replay) {
    std::cerr << "rukato-replay: " << path << " " << error << "\n";
  }
  return replay;
}

void writeFrame(const Headless::Frame& frame, const std::string& directory) {
  Morvane::DIBitmap picture;
  picture.create(frame.width, frame.height, 32);
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::uint32_t rgb = frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
      // Takes the pixel apart from its lowest byte up, blue, green, red: 0x00FF8040 passes 0x40,
      // 0x80 and 0xFF.
      picture.setPixelChannels(x, y, rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    }
  }
  // Room for the longest name: 6 characters of prefix, up to 20 for a 64-bit long, 4 of suffix and
  // the terminator make 31. Tick 42 becomes frame-00042.bmp; a tick of more than five digits
  // simply makes a longer name.
  char name[32];
  std::snprintf(name, sizeof name, "frame-%05ld.bmp", frame.tick);
  picture.saveFile((std::filesystem::path(directory) / name).string().c_str());
}

// The resident set of this process in kilobytes, as Linux reports it; -1
// where it cannot be read.
long residentKilobytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) {
      // Skips the six characters of the label; strtol() then passes over the blanks and stops
      // before the unit.
      return std::strtol(line.c_str() + 6, nullptr, 10);
    }
  }
  return -1;
}

} // namespace

// Reads the arguments and input files, prepares the backend, hands control to the program and
// prints the totals when it returns. During the run this code acts only through the two callbacks
// set below: the tick script supplies input, and the frame observer prints and checks what was
// shown.
int main(int argc, char** argv) {
  bool helpAsked = false;
  const std::optional<Options> options = parseArguments(argc, argv, helpAsked);
  // Has to come before the test for missing options, which would turn a request for help into exit
  // status 2.
  if (helpAsked) {
    std::cout << usage;
    return 0;
  }
  if (!options) {
    return 2;
  }
  // The script and the replay are opened before --directory takes effect, so their relative paths
  // start from the directory the tool was called in.
  const std::optional<Replay::InputScript> script = loadScript(options->scriptPath);
  if (!script) {
    return 2;
  }
  std::optional<Morvane::ReplayFile> replay;
  long frames = options->frames;
  if (options->replayPath) {
    replay = loadReplay(*options->replayPath);
    if (!replay) {
      return 2;
    }
    // The start-up reading, then one a frame.
    const long recorded = static_cast<long>(replay->readingCount()) - 1;
    // A file with 101 readings holds 100 frames: without --frames all 100 are played, --frames 30
    // stops at 30, and --frames 500 still stops at 100.
    frames = frames < 0 ? recorded : std::min(frames, recorded);
    // The core gets a pointer to main()'s own replay object, which therefore has to stay in place,
    // unmodified by this function, until applicationMain() has returned.
    GameCore::playOnNextRun(&*replay);
  }
  if (options->generator) {
    Morvane::chooseRandomFlavour(*options->generator);
  }
  // Created and made absolute before the current directory changes; otherwise a relative
  // --frame-dir would end up inside --directory.
  std::filesystem::create_directories(options->frameDirectory);
  const std::string frameDirectory = std::filesystem::absolute(options->frameDirectory).string();
  if (options->directory) {
    // With an error code the call reports a bad directory here instead of throwing, so it ends as
    // a message and status 2.
    std::error_code failure;
    std::filesystem::current_path(*options->directory, failure);
    if (failure) {
      std::cerr << "rukato-replay: cannot enter " << *options->directory << "\n";
      return 2;
    }
  }

  Headless::reset();
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    Headless::registerResource(resource.name, resource.type, resource.bytes);
  }
  // With --replay this is 0, because parseArguments() refuses --seed beside it.
  Headless::setClockSeconds(options->seed.value_or(0));
  // Attached before the program starts, with the same 0 to 65535 axis range that the script parser
  // enforces.
  if (script->usesJoystick()) {
    Headless::attachJoystick(
        {0, Replay::InputScript::axisMaximum, 0, Replay::InputScript::axisMaximum});
  }
  Headless::setTickLimit(frames);
  // Lives outside the callback because one generator has to serve the whole run; creating it per
  // tick would restart it from the seed each time.
  std::optional<Replay::RandomInput> randomInput;
  if (options->randomInputSeed) {
    randomInput.emplace(*options->randomInputSeed);
  }
  // Random input replaces the script completely. Both are captured by reference and outlive the
  // run. While there is no core yet the script gets a null window, and it then applies keys, focus
  // and joystick but skips a close.
  Headless::setTickScript([&script, &randomInput](long tick) {
    if (randomInput) {
      randomInput->applyBefore(tick);
      return;
    }
    const GameCore* core = programCore();
    script->applyBefore(tick, core != nullptr ? core->mainWindow->hwnd : nullptr);
  });
  Replay::InvariantChecker invariants;
  long invariantsBroken = 0;
  long gamesStarted = 0;
  // Starting from the title phase makes the first change to the play phase count as a game.
  std::int32_t previousPhase = GameCore::titlePhaseIndex;

  long framesShown = 0;
  // These two count the entries already printed from the backend's lists, so each frame prints
  // only what was added since the one before.
  std::size_t addressesSeen = 0;
  std::size_t messagesSeen = 0;
  std::cout << "# " << Replay::summaryColumns << "\n";
  // Runs for each shown frame while applicationMain() is active, updating main()'s counters by
  // reference. The order inside shapes the output: addresses and messages come before the frame's
  // summary line, broken invariants and memory after it.
  Headless::setFrameObserver([&](const Headless::Frame& frame) {
    const std::vector<std::string>& addresses = Headless::openedAddresses();
    for (; addressesSeen < addresses.size(); ++addressesSeen) {
      std::cout << "open " << frame.tick << " " << addresses[addressesSeen] << "\n";
    }
    const auto& messages = Headless::messageBoxes();
    for (; messagesSeen < messages.size(); ++messagesSeen) {
      std::cout << "message " << frame.tick << " " << messages[messagesSeen].text << "\n";
    }
    if (!options->quiet) {
      std::cout << Replay::summaryLine(frame.tick, *programCore(), frame.pixels) << "\n";
    }
    if (options->checkInvariants) {
      const std::int32_t phase = programCore()->currentPhase;
      // Adds 1 only on entering the play phase: title, play, play, title, play counts 2. This sits
      // inside the invariant check because only its closing line reports the number.
      gamesStarted += phase == GameCore::gamePhaseIndex && previousPhase != phase ? 1 : 0;
      previousPhase = phase;
      for (const std::string& broken : invariants.check(*programCore())) {
        ++invariantsBroken;
        std::cout << "invariant " << frame.tick << " " << broken << "\n";
      }
    }
    if (options->memoryEvery > 0 && frame.tick % options->memoryEvery == 0) {
      // Flushed at once, unlike the other lines, so memory use can be followed while a long run is
      // still going.
      std::cout << "memory " << frame.tick << " " << residentKilobytes() << std::endl;
    }
    for (const Replay::FrameRange& range : options->framesToWrite) {
      if (range.contains(frame.tick)) {
        writeFrame(frame, frameDirectory);
        // One match is enough: with "10-20,15" frame 15 is still written once.
        break;
      }
    }
    ++framesShown;
    // The backend records every blit to a window; nothing here reads them,
    // and over a long run they would pile up.
    Headless::clearDrawCalls();
  });

  // Plays the whole run before returning, so the callbacks and everything they refer to must be
  // ready by now, and the counters below are final.
  Platform::applicationMain(nullptr);

  std::cout << "# end frames=" << framesShown << "\n";
  if (options->checkInvariants) {
    std::cout << "# invariants frames=" << framesShown << " broken=" << invariantsBroken
              << " games=" << gamesStarted << "\n";
  }
  std::cout.flush();
  // The count stays 0 without --check-invariants, so such a run ends with status 0.
  return invariantsBroken > 0 ? 1 : 0;
}
