// rukato-replay, run as a child process: the program from its entry on the
// headless backend, with seeds, input scripts and a working directory of its
// own; what it prints, the frames it saves and the best score file it leaves.
#include "framework/dibitmap.h"
#include "game/gamecore.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "platform/virtualkey.h"
#include "scratchdirectory.h"
#include "testfiles.h"
#include "tools/replay/framesummary.h"
#include "tools/replay/inputscript.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

// The status stays -1 when popen fails or the child does not exit normally. No exit code has that
// value, so the checks for 0 and for 2 both fail then.
struct Result {
  int status = -1;
  std::vector<std::string> lines; // standard output
  std::string errors;
};

// Reading with >> skips whole stretches of white space, so columns padded with several spaces give
// no empty words, and an empty line gives an empty vector.
std::vector<std::string> splitWords(const std::string& line) {
  std::istringstream words(line);
  std::vector<std::string> result;
  for (std::string word; words >> word;) {
    result.push_back(word);
  }
  return result;
}

// GoogleTest builds a new fixture for each test, so a rukato.dat left by one test is not met by
// the next. Several replay() calls inside one test do share the directory, and such tests remove
// the file themselves where it matters.
class ReplayTest : public testing::Test {
protected:
  // Runs the tool in the scratch directory with these arguments.
  Result replay(const std::string& arguments, const std::string& script = "") {
    // Only the tool's path is quoted. The arguments stay bare so that the shell splits them into
    // separate words.
    std::string command = std::string("'") + RUKATO_REPLAY_TOOL + "' " + arguments;
    if (!script.empty()) {
      // The temporary stream is closed at the end of this statement, so the script is complete on
      // disk before the child starts. It is written through scratch.path but passed to the tool as
      // a relative name, which relies on the working directory being the scratch directory.
      std::ofstream(scratch.path / "input.txt") << script;
      command += " --script input.txt";
    }
    // popen gives only standard output, so the messages go to a file and do not mix with the frame
    // lines.
    command += " 2>errors.txt";
    Result result;
    FILE* output = popen(command.c_str(), "r");
    if (output == nullptr) {
      return result;
    }
    std::string line;
    // c is an int so that EOF stays distinct from a byte 0xFF. The loop reads to the end of the
    // output before pclose, as the child would otherwise be writing into a closed pipe. A line is
    // stored at its newline, so lines.back() is the last line that was ended.
    for (int c; (c = std::fgetc(output)) != EOF;) {
      if (c == '\n') {
        result.lines.push_back(line);
        line.clear();
      } else {
        line += static_cast<char>(c);
      }
    }
    const int status = pclose(output);
    // pclose returns a wait status, not the exit code: on Linux an exit with 2 comes back as 512,
    // and WEXITSTATUS makes it 2 again.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after pclose has waited for the child, when nothing more is written to the file.
    result.errors = TestFiles::fileText(scratch.path / "errors.txt");
    return result;
  }

  // The frame lines of a run, split into their columns.
  static std::vector<std::vector<std::string>> frameLines(const Result& result) {
    std::vector<std::vector<std::string>> frames;
    for (const std::string& line : result.lines) {
      // Frame lines begin with their frame number. Lines starting with "#" and event lines such as
      // "open 1 ..." fall out here. The cast is needed because isdigit is undefined for negative
      // char values.
      if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
        frames.push_back(splitWords(line));
      }
    }
    return frames;
  }

  ScratchDirectory scratch;
};

// The columns of a frame line.
enum Column {
  // The values index the words of a frame line, so their order must follow the order in which the
  // tool prints them. A column added to the tool needs its place here too.
  frame,
  phase,
  score,
  hiscore,
  lives,
  x,
  y,
  vx,
  vy,
  enemies,
  stars,
  items,
  clouds,
  recent,
  particles,
  crc,
  // It has to stay last: with frame at 0 and crc at 15 it comes to 16, the number of words a frame
  // line must have.
  columnCount
};

// The title screen as the core's own font layer draws it, for its CRC.
std::string titleScreenCrc() {
  // This draws in the test's own process, while the tool draws in the child. Equal CRCs therefore
  // mean that two separate programs made the same picture.
  Headless::reset();
  GameTestSupport::registerEmbeddedResources();
  GameCore core;
  core.loadGraphics();
  char text[16];
  // The CRC is compared as text, so the format has to be the tool's: eight lower-case digits with
  // leading zeros, 0xAB giving "000000ab". With the closing zero that takes 9 of the 16 bytes.
  std::snprintf(text, sizeof text, "%08x",
                static_cast<unsigned>(Replay::crc32(GameTestSupport::titleScreen(core))));
  return text;
}

TEST_F(ReplayTest, PrintsTheTitleScreenFrameByFrame) {
  const Result result = replay("--frames 3");
  ASSERT_EQ(result.status, 0) << result.errors;
  ASSERT_FALSE(result.lines.empty());
  // The output is framed by a line naming the columns and one counting the frames; the frame lines
  // stand between them.
  EXPECT_EQ(result.lines.front(), std::string("# ") + Replay::summaryColumns);
  EXPECT_EQ(result.lines.back(), "# end frames=3");

  const auto frames = frameLines(result);
  ASSERT_EQ(frames.size(), 3u);
  const std::string crcOfTitle = titleScreenCrc();
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const std::vector<std::string>& columns = frames[i];
    // An ASSERT, because the checks below index the columns directly and a shorter line would be
    // read past its end.
    ASSERT_EQ(columns.size(), static_cast<std::size_t>(columnCount));
    EXPECT_EQ(columns[frame], std::to_string(i));
    EXPECT_EQ(columns[phase], "0");
    EXPECT_EQ(columns[score], "0");
    EXPECT_EQ(columns[hiscore], "0");
    // From lives to recent the columns describe a running game. The title has none, so they hold a
    // dash and not a zero.
    for (int column = lives; column <= recent; ++column) {
      EXPECT_EQ(columns[column], "-") << column;
    }
    EXPECT_EQ(columns[particles], "0");
    // One CRC serves for the three frames, so the title picture must not change while nothing is
    // pressed.
    EXPECT_EQ(columns[crc], crcOfTitle);
  }
}

TEST_F(ReplayTest, SpaceStartsAGameWithThePlayerAndItsClouds) {
  // Space is down in frame 2 only, so frame 1 is the last one before the press and frame 3 the
  // first one after it.
  const Result result = replay("--seed 7 --frames 6", "2 key space\n");
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto frames = frameLines(result);
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_EQ(frames[1][phase], "0");
  // The switch comes at the end of the frame of the press.
  EXPECT_EQ(frames[2][phase], "1");
  // The line of the press already shows the new game's starting values, although its picture is
  // still the old one.
  EXPECT_EQ(frames[2][lives], "5");
  EXPECT_EQ(frames[2][x], "224");
  EXPECT_EQ(frames[2][y], "160");
  EXPECT_EQ(frames[2][clouds], "20");
  EXPECT_EQ(frames[2][enemies], "0");
  // The phase changes after the drawing, so frame 2 still carries the title's picture and the
  // first picture of the game comes with frame 3.
  EXPECT_EQ(frames[2][crc], frames[1][crc]);
  EXPECT_NE(frames[3][crc], frames[2][crc]);
  EXPECT_EQ(frames[3][phase], "1");
}

TEST_F(ReplayTest, JoystickButtonStartsAGame) {
  // The stick is first pushed into a corner without a button. Frame 2 must still be the title,
  // which shows that moving the stick alone starts nothing; the button in frame 3 does.
  const Result result = replay("--frames 5", "0-1 joy x=0 y=65535\n3 joy buttons=1\n");
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto frames = frameLines(result);
  ASSERT_EQ(frames.size(), 5u);
  EXPECT_EQ(frames[2][phase], "0");
  EXPECT_EQ(frames[3][phase], "1");
}

// Without the focus the game sees no key down and its window hears of none:
// the program runs on.
TEST_F(ReplayTest, EscapeWithoutTheFocusDoesNotEndTheProgram) {
  // The key press in frame 4 lies inside the stretch without focus, frames 2 to 6. With the focus,
  // Escape would end the run early and the last line would not count all 10 frames.
  const Result result = replay("--frames 10", "2-6 focus off\n4 key escape\n");
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.lines.back(), "# end frames=10");
  EXPECT_EQ(frameLines(result).back()[phase], "0");
}

TEST_F(ReplayTest, SameSeedAndInputGiveTheSameGameAndAnotherSeedAnother) {
  const std::string script = "1 key space\n10-40 key right\n50-80 key left\n";
  const auto replayFresh = [&](const std::string& arguments) {
    // The best score is printed in the frame lines, so a file left by the previous run could make
    // two otherwise equal runs differ.
    std::filesystem::remove(scratch.path / "rukato.dat");
    return replay(arguments, script);
  };
  const Result first = replayFresh("--seed 42 --frames 120");
  const Result again = replayFresh("--seed 42 --frames 120");
  const Result other = replayFresh("--seed 4242 --frames 120");
  ASSERT_EQ(first.status, 0) << first.errors;
  EXPECT_EQ(first.lines, again.lines);
  // Script and length are the same in both runs, so only the seed can make the difference.
  EXPECT_NE(first.lines, other.lines);
}

TEST_F(ReplayTest, EscapeAndClosingTheWindowEndTheProgramAndSaveTheBestScore) {
  for (const std::string event : {"key escape", "close"}) {
    std::filesystem::remove(scratch.path / "rukato.dat");
    // The event falls in frame 5 of 500, which makes the scripts "5 key escape" and "5 close". The
    // end line must then count 5 frames, those numbered 0 to 4.
    const Result result = replay("--frames 500", "5 " + event + "\n");
    ASSERT_EQ(result.status, 0) << result.errors;
    EXPECT_EQ(result.lines.back(), "# end frames=5") << event;
    // No points were scored and no earlier file existed, so the score that is saved is zero in all
    // five bytes.
    EXPECT_EQ(fileBytes(scratch.path / "rukato.dat"), (std::vector<std::uint8_t>{0, 0, 0, 0, 0}))
        << event;
  }
}

TEST_F(ReplayTest, RunsInTheGivenDirectoryWithItsBestScore) {
  std::filesystem::create_directory(scratch.path / "data");
  // The score stands in the last four bytes with the lowest first: E8 03 00 00 is 0x3E8, the 1000
  // expected in the hiscore column.
  writeFileBytes(scratch.path / "data" / "rukato.dat", {0, 0xE8, 0x03, 0, 0});
  const Result result = replay("--frames 2 --directory data", "1 key h\n");
  ASSERT_EQ(result.status, 0) << result.errors;
  const auto frames = frameLines(result);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0][hiscore], "1000");
  ASSERT_GE(result.lines.size(), 3u);
  EXPECT_EQ(result.lines[2],
            std::string("open 1 ") + RUKATO_RANKING_BASE_ADDRESS +
                "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&cryptscore=8234&"
                "checksum=148");
  // The run read and kept its files in data, so nothing may appear in the directory it was started
  // from.
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "rukato.dat"));
}

TEST_F(ReplayTest, WritesTheChosenFramesAsBitmaps) {
  // The list picks single frames and is not a range: frame 1 lies between the two and must not be
  // written.
  const Result result = replay("--frames 3 --write-frames 0,2 --frame-dir shots");
  ASSERT_EQ(result.status, 0) << result.errors;
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "shots" / "frame-00000.bmp"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "shots" / "frame-00001.bmp"));
  ASSERT_TRUE(std::filesystem::exists(scratch.path / "shots" / "frame-00002.bmp"));

  Morvane::DIBitmap picture;
  picture.loadFile((scratch.path / "shots" / "frame-00002.bmp").string().c_str());
  // Size and depth are asserted first, since the loops below read a fixed 480 by 640 pixels.
  ASSERT_EQ(picture.width(), 480);
  ASSERT_EQ(picture.height(), 640);
  ASSERT_EQ(picture.bitCount(), 32);
  std::vector<std::uint32_t> pixels;
  // The CRC depends on the order of the pixels, so they are collected row by row from row 0, each
  // row from the left.
  for (int row = 0; row < 640; ++row) {
    for (int column = 0; column < 480; ++column) {
      // getPixelColor packs blue high and red low; the frames hold red high.
      const auto packed = static_cast<std::uint32_t>(picture.getPixelColor(column, row));
      // Swaps the outer bytes and keeps the middle one: packed 0x112233 becomes 0x332211. The
      // shift binds tighter than the mask, so the last term is the third byte.
      pixels.push_back((packed & 0xFF) << 16 | (packed & 0xFF00) | (packed >> 16 & 0xFF));
    }
  }
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(Replay::crc32(pixels)));
  // The picture read back from the file must have the CRC printed for frame 2, so saving has lost
  // or changed no pixel.
  EXPECT_EQ(text, frameLines(result)[2][crc]);
}

struct BadScriptCase {
  const char* script;
  const char* message;
  // GoogleTest finds this through the argument's type and prints the message for a failing case
  // instead of the struct's raw bytes.
  friend void PrintTo(const BadScriptCase& c, std::ostream* out) { *out << c.message; }
};

// ReplayTest is a plain fixture, so the parameter interface is added here to let the cases use
// replay() as well.
class ReplayBadScriptTest : public ReplayTest, public testing::WithParamInterface<BadScriptCase> {};

TEST_P(ReplayBadScriptTest, IsRefusedNamingTheLine) {
  const Result result = replay("--frames 10", GetParam().script);
  EXPECT_EQ(result.status, 2);
  // The message is only searched for, so the tool is free to write more around the line number.
  EXPECT_NE(result.errors.find(GetParam().message), std::string::npos) << result.errors;
  EXPECT_TRUE(frameLines(result).empty());
}

INSTANTIATE_TEST_SUITE_P(Scripts, ReplayBadScriptTest,
                         testing::Values(BadScriptCase{"1 key space\n5 jump\n", "line 2"},
                                         BadScriptCase{"# fine\n\n9-3 key z\n", "line 3"},
                                         BadScriptCase{"4 key 0x1FF\n", "line 1"},
                                         BadScriptCase{"4 joy x=70000\n", "line 1"},
                                         BadScriptCase{"4-6 close\n", "line 1"}));

TEST_F(ReplayTest, ExplainsItselfAndRefusesWrongArguments) {
  const Result help = replay("--help");
  EXPECT_EQ(help.status, 0);
  std::string text;
  for (const std::string& line : help.lines) {
    // The lines are joined again so that the column text is found even if it spans more than one
    // of them.
    text += line + "\n";
  }
  EXPECT_NE(text.find(Replay::summaryColumns), std::string::npos);
  // The number of frames has no default, so leaving it out is refused with the same status as a
  // value that is no number or an unknown option.
  EXPECT_EQ(replay("--seed 1").status, 2);
  EXPECT_EQ(replay("--frames ten").status, 2);
  EXPECT_EQ(replay("--frames 3 --colour blue").status, 2);
}

// The script parser itself: ranges, key names and codes, the joystick.
TEST(InputScriptTest, ReadsEveryKindOfEvent) {
  std::string error;
  const auto script = Replay::InputScript::parse("10-25 key 0x27 # right\n"
                                                 "40 key space\n"
                                                 "41 key z\n"
                                                 "42 key 72\n"
                                                 "100-120 joy x=0 y=32767 buttons=1\n"
                                                 "130 joy buttons=2\n"
                                                 "200-260 focus off\n"
                                                 "300 close\n",
                                                 error);
  ASSERT_TRUE(script) << error;
  // The events are sorted by kind into separate lists, each in script order: the eight lines give
  // four keys, two joystick events, one stretch without focus and one close.
  ASSERT_EQ(script->keyEvents.size(), 4u);
  EXPECT_EQ(script->keyEvents[0].virtualKey, 0x27);
  EXPECT_EQ(script->keyEvents[0].frames.first, 10);
  EXPECT_EQ(script->keyEvents[0].frames.last, 25);
  EXPECT_EQ(script->keyEvents[1].virtualKey, Platform::VirtualKey::space);
  // A single number is stored as a range of one frame, so first and last are equal.
  EXPECT_EQ(script->keyEvents[1].frames.last, 40);
  EXPECT_EQ(script->keyEvents[2].virtualKey, Platform::VirtualKey::z);
  // Without the 0x a key code is read as decimal.
  EXPECT_EQ(script->keyEvents[3].virtualKey, 72);
  ASSERT_EQ(script->joystickEvents.size(), 2u);
  EXPECT_EQ(script->joystickEvents[0].position.x, 0u);
  EXPECT_EQ(script->joystickEvents[0].position.y, 32767u);
  EXPECT_EQ(script->joystickEvents[0].position.buttons, 1u);
  EXPECT_EQ(script->joystickEvents[1].position.x, 32767u);
  EXPECT_EQ(script->joystickEvents[1].position.buttons, 2u);
  ASSERT_EQ(script->focusLost.size(), 1u);
  EXPECT_EQ(script->focusLost[0].last, 260);
  EXPECT_EQ(script->closeFrames, std::vector<long>{300});
}

} // namespace
