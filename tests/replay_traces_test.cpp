// Whole games through the replay tool: the real program on the headless
// backend, from a seed and an input script. Each run is compared line for
// line with the trace stored next to its script in tests/traces; a change of
// the game's behaviour (or its pictures) shows as the first frame that
// differs. RUKATO_UPDATE_TRACES=1 stores the new traces on purpose.
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using TestFiles::fileLines;

const fs::path traceDirectory = fs::path(RUKATO_SOURCE_DIR) / "tests" / "traces";

struct TraceCase {
  const char* name; // of the script and of the trace in tests/traces
  unsigned seed;
  long frames;
};

void PrintTo(const TraceCase& trace, std::ostream* out) {
  *out << trace.name;
}

// Runs the tool in a fresh directory named after the running test, so that
// no best score of an earlier or a parallel run is read, and returns its
// output lines.
std::vector<std::string> replay(const TraceCase& trace) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string runName = std::string(test->test_suite_name()) + "." + test->name();
  std::replace(runName.begin(), runName.end(), '/', '.');
  const fs::path run = fs::current_path() / runName;
  fs::remove_all(run);
  fs::create_directories(run);
  const fs::path output = run / "output.txt";
  std::ostringstream command;
  command << '"' << RUKATO_REPLAY_TOOL << "\" --seed " << trace.seed << " --frames " << trace.frames
          << " --script \"" << (traceDirectory / trace.name).string() << ".script\" --directory \""
          << run.string() << "\" > \"" << output.string() << '"';
  const int status = std::system(command.str().c_str());
  EXPECT_EQ(status, 0) << command.str();
  return fileLines(output);
}

// One line of a frame, split into its columns; event lines and comments
// give nothing.
struct FrameLine {
  long frame = 0;
  int phase = 0;
  unsigned long score = 0;
  std::vector<std::string> columns;

  int number(int column) const { return std::stoi(columns[column]); }
};

std::optional<FrameLine> parseFrame(const std::string& line) {
  if (line.empty() || line[0] < '0' || line[0] > '9') {
    return std::nullopt;
  }
  FrameLine parsed;
  std::istringstream columns(line);
  for (std::string column; columns >> column;) {
    parsed.columns.push_back(column);
  }
  if (parsed.columns.size() != 16) {
    return std::nullopt;
  }
  parsed.frame = std::stol(parsed.columns[0]);
  parsed.phase = std::stoi(parsed.columns[1]);
  parsed.score = std::stoul(parsed.columns[2]);
  return parsed;
}

std::vector<FrameLine> frames(const std::vector<std::string>& lines) {
  std::vector<FrameLine> parsed;
  for (const std::string& line : lines) {
    if (std::optional<FrameLine> frame = parseFrame(line)) {
      parsed.push_back(*frame);
    }
  }
  return parsed;
}

enum Column { lives = 4, playerX, playerY, enemies = 9, stars, items, clouds, recent };

class ReplayTraceTest : public testing::TestWithParam<TraceCase> {};

TEST_P(ReplayTraceTest, MatchesTheStoredTrace) {
  const TraceCase& trace = GetParam();
  const std::vector<std::string> actual = replay(trace);
  ASSERT_FALSE(actual.empty());
  const fs::path stored = traceDirectory / (std::string(trace.name) + ".txt");

  const char* update = std::getenv("RUKATO_UPDATE_TRACES");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream file(stored, std::ios::trunc);
    for (const std::string& line : actual) {
      file << line << '\n';
    }
    std::cout << "stored " << actual.size() << " lines in " << stored.string() << '\n';
    return;
  }

  const std::vector<std::string> expected = fileLines(stored);
  ASSERT_FALSE(expected.empty()) << "no stored trace " << stored.string()
                                 << " (RUKATO_UPDATE_TRACES=1 stores it)";
  for (std::size_t line = 0; line < std::min(expected.size(), actual.size()); ++line) {
    ASSERT_EQ(actual[line], expected[line])
        << "first difference at line " << line + 1 << " of " << stored.string() << ", frame "
        << actual[line].substr(0, actual[line].find(' '))
        << " (RUKATO_UPDATE_TRACES=1 stores the new trace if the change is meant)";
  }
  ASSERT_EQ(actual.size(), expected.size())
      << "the run and " << stored.string() << " differ in length after line "
      << std::min(expected.size(), actual.size());
}

// The start of a game as the replay shows it, right after the switch.
void expectFreshGame(const FrameLine& first) {
  EXPECT_EQ(first.number(lives), 5) << "frame " << first.frame;
  EXPECT_EQ(first.number(playerX), 224);
  EXPECT_EQ(first.number(playerY), 160);
  EXPECT_EQ(first.number(enemies), 0);
  EXPECT_EQ(first.number(stars), 0);
  EXPECT_EQ(first.number(items), 0);
  EXPECT_EQ(first.number(clouds), 20);
  EXPECT_EQ(first.number(recent), 0);
}

// The long run: a game until it is over, back to the title with Space, and
// a second game started from there.
const TraceCase twoGames{"two-games", 7, 700};

TEST(ReplayGameTest, GameEndsReturnsToTheTitleAndTheNextKeepsTheScore) {
  const std::vector<FrameLine> run = frames(replay(twoGames));
  ASSERT_FALSE(run.empty());

  // Phases in order, with where each stretch starts.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 1; i < run.size(); ++i) {
    if (run[i].phase != run[i - 1].phase) {
      starts.push_back(i);
    }
  }
  ASSERT_GE(starts.size(), 4u) << "title, game, title, game";
  EXPECT_EQ(run[starts[0]].phase, 0);
  EXPECT_EQ(run[starts[1]].phase, 1);
  EXPECT_EQ(run[starts[2]].phase, 0);
  EXPECT_EQ(run[starts[3]].phase, 1);

  const FrameLine& firstGameStart = run[starts[1]];
  const FrameLine& firstGameEnd = run[starts[2] - 1];
  const FrameLine& secondGameStart = run[starts[3]];
  expectFreshGame(firstGameStart);
  expectFreshGame(secondGameStart);
  EXPECT_GT(firstGameEnd.score, 0u);
  EXPECT_EQ(secondGameStart.score, firstGameEnd.score);

  // Once the game is over nothing moves: the last frames of the first game
  // show the player and the actor counts standing still.
  const FrameLine& beforeEnd = run[starts[2] - 2];
  for (int column : {int{lives}, int{playerX}, int{playerY}, int{enemies}, int{stars}, int{items},
                     int{clouds}, int{recent}}) {
    EXPECT_EQ(beforeEnd.columns[column], firstGameEnd.columns[column]) << "column " << column;
  }
}

// Looking away in play: frames 45 to 111 hold the game.
const TraceCase lookAway{"look-away", 5, 160};

TEST(ReplayGameTest, LookingAwayInPlayHoldsTheTraceUntilTheFocusIsBack) {
  const std::vector<FrameLine> run = frames(replay(lookAway));
  ASSERT_EQ(run.size(), 160u);
  const FrameLine& lastBefore = run[44];
  EXPECT_EQ(lastBefore.phase, 1);
  EXPECT_NE(run[43].columns, lastBefore.columns);
  const auto withoutFrame = [](const FrameLine& line) {
    return std::vector<std::string>(line.columns.begin() + 1, line.columns.end());
  };
  for (std::size_t frame = 45; frame <= 111; ++frame) {
    EXPECT_EQ(withoutFrame(run[frame]), withoutFrame(lastBefore)) << "frame " << frame;
  }
  // Back with the arrow held: the mouse moves right from where it stood.
  EXPECT_GT(run[112].number(playerX), lastBefore.number(playerX));
}

INSTANTIATE_TEST_SUITE_P(Runs, ReplayTraceTest,
                         testing::Values(TraceCase{"title-start", 1, 120}, twoGames,
                                         TraceCase{"steer-and-quit", 42, 400}, lookAway),
                         [](const testing::TestParamInfo<TraceCase>& info) {
                           std::string name = info.param.name;
                           std::erase(name, '-');
                           return name;
                         });

} // namespace
