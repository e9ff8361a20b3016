// The game core on the headless backend, run through its own run() and
// message loop: the title screen, starting a game, the ranking key, Escape,
// the best score file, the score's wrap, the layers across phase changes and
// what the screen reader is told.
#include "framework/smashlayer.h"
#include "framework/spritelayer.h"
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "game/player.h"
#include "game/rankingaddress.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

// A relative path: it names a file in whatever directory is current when it is opened.
const std::filesystem::path hiScoreFile = "rukato.dat";
namespace VirtualKey = Morvane::VirtualKey;

// Ends right after "cryptscore=", so an expected address is this prefix plus the number,
// "&checksum=" and the second number.
const std::string rankingPrefix =
    std::string(RUKATO_RANKING_BASE_ADDRESS) +
    "/cgi-bin/ranking/ranking.cgi?title=rukato&command=showregistry&cryptscore=";

// What a shown frame was, seen from the observer at the end of that frame.
struct ShownFrame {
  // Read once the frame is over, when a phase change may already have happened. In the frame that
  // starts a game this is the play phase while the pixels still show the title.
  int phase = 0;
  std::vector<std::uint32_t> pixels;
};

// Holds a core built but not yet started. A test either calls run() for the whole message loop, or
// loadGraphics() and initialize() to drive the core by hand.
class GameCoreTest : public testing::Test {
protected:
  void SetUp() override {
    // The headless state is global to the test program, so keys, files' records and windows of an
    // earlier test must go before the new core is built.
    Headless::reset();
    GameTestSupport::registerEmbeddedResources();
    core = std::make_unique<GameCore>();
  }

  // Runs before the fixture's members are destroyed, so the installed pointer is withdrawn while
  // the core it names still exists.
  void TearDown() override { installProgramCore(nullptr); }

  // Runs the program's start-up and message loop for at most `frames`
  // frames; `beforeFrame` acts before each frame, as the user would.
  void run(
      long frames, std::function<void(long)> beforeFrame = [](long) {}) {
    // Only a plain pointer is installed; the fixture keeps ownership and must keep the core alive
    // while the loop runs.
    installProgramCore(core.get());
    Headless::setTickLimit(frames);
    Headless::setTickScript(std::move(beforeFrame));
    Headless::setFrameObserver([this](const Headless::Frame& frame) {
      // Ticks count from 0 and match the script's: shown.at(3) is the frame that followed
      // beforeFrame(3).
      shown[frame.tick] = ShownFrame{core->currentPhase, frame.pixels};
    });
    core->run(nullptr);
  }

  // Ends the program as its exit does: the destructor saves the best score.
  void exitProgram() { core.reset(); }

  // Declared before the core and so destroyed after it: the core's destructor saves the best
  // score, and the directory must still be there.
  ScratchDirectory scratch;
  std::unique_ptr<GameCore> core;
  std::map<long, ShownFrame> shown;
};

TEST_F(GameCoreTest, FirstFrameIsTheTitleScreenWithEveryLineInPlace) {
  run(1);
  ASSERT_EQ(shown.size(), 1u);
  const ShownFrame& first = shown.at(0);
  EXPECT_EQ(first.phase, GameCore::titlePhaseIndex);
  const std::vector<std::uint32_t> expected = GameTestSupport::titleScreen(*core);
  ASSERT_EQ(first.pixels.size(), expected.size());
  // Compared inside EXPECT_TRUE, so that a mismatch does not print two whole screens of pixels.
  EXPECT_TRUE(first.pixels == expected);

  // Each line draws something of its own: the comparison is not of blanks.
  const std::vector<std::uint32_t> blank = GameTestSupport::textScreen(*core, {});
  // Drawn one at a time, since a single blank line would go unnoticed in a comparison of the full
  // screen.
  for (const GameTestSupport::TextLine& line : GameTestSupport::titleLines) {
    EXPECT_NE(GameTestSupport::textScreen(*core, {line}), blank) << line.text;
  }
}

struct StartCase {
  const char* name;
  // Called before every frame, with true at tick 3 only, so it must release the button as well as
  // press it.
  std::function<void(bool down)> press;
  bool joystick;
  friend void PrintTo(const StartCase& c, std::ostream* out) { *out << c.name; }
};

class StartKeyTest : public GameCoreTest, public testing::WithParamInterface<StartCase> {};

// The frame of the press still shows the title; the switch comes at its end,
// and the next frame is the play screen.
TEST_P(StartKeyTest, StartsAGameAtTheEndOfThatFrame) {
  if (GetParam().joystick) {
    Headless::attachJoystick({0, 65535, 0, 65535});
  }
  // GetParam() is static, so the lambda needs no capture to reach the case.
  run(6, [](long tick) { GetParam().press(tick == 3); });

  const std::vector<std::uint32_t> title = GameTestSupport::titleScreen(*core);
  for (long tick = 0; tick <= 2; ++tick) {
    EXPECT_EQ(shown.at(tick).phase, GameCore::titlePhaseIndex) << tick;
  }
  // The pair of checks pins the moment of the switch: the phase has already changed at the end of
  // frame 3, while its pixels were drawn from the title.
  EXPECT_EQ(shown.at(3).phase, GameCore::gamePhaseIndex);
  EXPECT_TRUE(shown.at(3).pixels == title);
  EXPECT_EQ(shown.at(4).phase, GameCore::gamePhaseIndex);
  EXPECT_FALSE(shown.at(4).pixels == title);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, StartKeyTest,
    testing::Values(
        StartCase{"Space", [](bool down) { Headless::setKeyDown(VirtualKey::space, down); }, false},
        StartCase{"Z", [](bool down) { Headless::setKeyDown(VirtualKey::z, down); }, false},
        StartCase{"JoystickButton1",
                  [](bool down) {
                    // Both axes stay in the middle of their 0 to 65535 range, so that only the
                    // button's bit changes between frames.
                    Headless::setJoystickPosition({32767, 32767, down ? 1u : 0u});
                  },
                  true}),
    [](const testing::TestParamInfo<StartCase>& info) { return std::string(info.param.name); });

TEST_F(GameCoreTest, KeyHeldWhileTheTitleStartsGivesNoPressUntilPressedAgain) {
  // Set after SetUp's reset and before run(), so the key is already down when the title starts.
  // The release at 10 and the new press at 12 then start the game in frame 12.
  Headless::setKeyDown(VirtualKey::space, true);
  run(20, [](long tick) {
    if (tick == 10) {
      Headless::setKeyDown(VirtualKey::space, false);
    }
    if (tick == 12) {
      Headless::setKeyDown(VirtualKey::space, true);
    }
  });
  EXPECT_EQ(shown.at(11).phase, GameCore::titlePhaseIndex);
  EXPECT_EQ(shown.at(12).phase, GameCore::gamePhaseIndex);
}

TEST_F(GameCoreTest, RankingKeySavesAndOpensTheAddressOncePerPress) {
  std::vector<std::vector<std::uint8_t>> fileAfterPress;
  run(30, [&](long tick) {
    // Two presses, held for seven frames and for two: a key that repeated while held would open
    // more than two addresses.
    Headless::setKeyDown(VirtualKey::h, (tick >= 2 && tick <= 8) || (tick >= 15 && tick <= 16));
    if (tick == 9 || tick == 17) {
      fileAfterPress.push_back(fileBytes(hiScoreFile));
      // Removed after the first look, so that the bytes read at tick 17 can only come from the
      // second press.
      std::filesystem::remove(hiScoreFile);
    }
    if (tick == 12) {
      core->addScore(1000);
    }
  });
  const std::vector<std::string>& addresses = Headless::openedAddresses();
  ASSERT_EQ(addresses.size(), 2u);
  EXPECT_EQ(addresses[0], rankingPrefix + "1234&checksum=42");
  // For 1000 points: 7 x 1000 + 1234 = 8234, and 1000 / 13 + 1000 mod 97 + 42 = 76 + 30 + 42 =
  // 148.
  EXPECT_EQ(addresses[1], rankingPrefix + "8234&checksum=148");
  ASSERT_EQ(fileAfterPress.size(), 2u);
  EXPECT_EQ(fileAfterPress[0], (std::vector<std::uint8_t>{0, 0, 0, 0, 0}));
  // A zero byte, then the score with its lowest byte first: 0xE8 + 0x03 x 256 = 1000.
  EXPECT_EQ(fileAfterPress[1], (std::vector<std::uint8_t>{0, 0xE8, 0x03, 0, 0}));
  // The title stays: the ranking key does not end the phase.
  EXPECT_EQ(shown.at(29).phase, GameCore::titlePhaseIndex);
}

TEST_F(GameCoreTest, EscapeEndsTheProgramOnTheTitleAndInPlay) {
  // No tick equals -1, so the first pass never presses Space and stays on the title; the second is
  // in play from frame 4 on.
  for (const long startAt : {-1L, 3L}) {
    Headless::reset();
    GameTestSupport::registerEmbeddedResources();
    // The new core is built first; the assignment then destroys the old one, whose destructor
    // saves the best score.
    core = std::make_unique<GameCore>();
    // Frames left over from the first pass could otherwise be taken for the last frame of the
    // second.
    shown.clear();
    run(1000, [startAt](long tick) {
      Headless::setKeyDown(VirtualKey::space, tick == startAt);
      Headless::setKeyDown(VirtualKey::escape, tick == 8);
    });
    // Escape goes down before frame 8: its key message ends the loop first.
    EXPECT_EQ(Headless::tickCount(), 8) << startAt;
    // The map is ordered by tick, so its last entry is the last frame shown before the loop ended.
    EXPECT_EQ(shown.rbegin()->second.phase,
              startAt < 0 ? GameCore::titlePhaseIndex : GameCore::gamePhaseIndex);
  }
}

// Keys count only while the window has the focus: an Escape pressed
// elsewhere neither ends the program nor the title.
TEST_F(GameCoreTest, EscapeWithoutTheFocusEndsNothing) {
  run(12, [](long tick) {
    // The focus is away for ticks 4 to 6, and Escape goes down and up again within that time, at 5
    // and 6. It is not held when the focus returns at 7.
    Headless::setFocus(tick < 4 || tick > 6);
    Headless::setKeyDown(VirtualKey::escape, tick == 5);
  });
  EXPECT_EQ(Headless::tickCount(), 12);
  EXPECT_TRUE(core->phases[GameCore::titlePhaseIndex]->active);
}

struct HiScoreFileCase {
  const char* name;
  std::vector<std::uint8_t> before; // empty: no file
  std::uint32_t loaded;
  std::vector<std::uint8_t> atExit;
  friend void PrintTo(const HiScoreFileCase& c, std::ostream* out) { *out << c.name; }
};

class HiScoreFileTest : public GameCoreTest, public testing::WithParamInterface<HiScoreFileCase> {};

TEST_P(HiScoreFileTest, IsLoadedAtStartAndWrittenAtExit) {
  if (!GetParam().before.empty()) {
    writeFileBytes(hiScoreFile, GetParam().before);
  }
  run(2);
  // Must be read before exitProgram(), which destroys the core.
  EXPECT_EQ(core->hiScore, GetParam().loaded);
  exitProgram();
  EXPECT_EQ(fileBytes(hiScoreFile), GetParam().atExit);
}

// A first byte other than zero rejects the whole file: 0 is loaded, and the exit replaces the file
// with a valid one. In a shorter file the absent high bytes count as zero, so E8 03 still loads as
// 1000 and is written back at the full five bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, HiScoreFileTest,
    testing::Values(HiScoreFileCase{"NoFile", {}, 0, {0, 0, 0, 0, 0}},
                    HiScoreFileCase{"Thousand", {0, 0xE8, 0x03, 0, 0}, 1000, {0, 0xE8, 0x03, 0, 0}},
                    HiScoreFileCase{"FirstByteNotZero", {1, 0xE8, 0x03, 0, 0}, 0, {0, 0, 0, 0, 0}},
                    HiScoreFileCase{"ShorterFile", {0, 0xE8, 0x03}, 1000, {0, 0xE8, 0x03, 0, 0}},
                    HiScoreFileCase{"Largest",
                                    {0, 0xFF, 0xFF, 0xFF, 0xFF},
                                    0xFFFFFFFF,
                                    {0, 0xFF, 0xFF, 0xFF, 0xFF}}),
    [](const testing::TestParamInfo<HiScoreFileCase>& info) {
      return std::string(info.param.name);
    });

TEST_F(GameCoreTest, ScoreWrapsPastTheLargestValueAndTheBestScoreStays) {
  core->addScore(40);
  EXPECT_EQ(core->score, 40u);
  EXPECT_EQ(core->hiScore, 40u);

  // 0xFFFFFFF0 + 0x10 is exactly 2^32 and wraps to 0. The best score is compared with the wrapped
  // sum, so 40 stays.
  core->score = 0xFFFFFFF0u;
  core->addScore(0x10);
  EXPECT_EQ(core->score, 0u);
  EXPECT_EQ(core->hiScore, 40u);

  // Adding 0x0F reaches the largest value without wrapping, which makes it the best score; 0x21
  // more wraps to 0x20 and leaves that best alone.
  core->score = 0xFFFFFFF0u;
  core->addScore(0x0F);
  EXPECT_EQ(core->hiScore, 0xFFFFFFFFu);
  core->addScore(0x21);
  EXPECT_EQ(core->score, 0x20u);
  EXPECT_EQ(core->hiScore, 0xFFFFFFFFu);
}

TEST_F(GameCoreTest, PhaseChangesLeaveTwoEmptyListsInEachLayerAndFreeTheParticles) {
  // Without the message loop the start-up is done by hand: graphics first, then initialize(),
  // which enters the title phase.
  core->loadGraphics();
  core->initialize();
  // Takes the base type, so the same check serves both the sprite layer and the smash layer.
  const auto listSizes = [](const Morvane::SpriteLayer& layer) {
    std::vector<std::size_t> sizes;
    for (const auto& list : layer.lists) {
      sizes.push_back(list->count());
    }
    return sizes;
  };
  const std::vector<std::size_t> twoEmpty{0, 0};
  EXPECT_EQ(listSizes(*core->spriteLayer), twoEmpty);
  EXPECT_EQ(listSizes(*core->smashLayer), twoEmpty);
  EXPECT_EQ(core->currentPhase, GameCore::titlePhaseIndex);
  EXPECT_DOUBLE_EQ(core->smashLayer->gravity, 1.0);
  EXPECT_DOUBLE_EQ(core->smashLayer->maxVelocityX, 4.0);
  EXPECT_DOUBLE_EQ(core->smashLayer->minVelocityX, -4.0);
  EXPECT_DOUBLE_EQ(core->smashLayer->maxVelocityY, 2.0);
  EXPECT_DOUBLE_EQ(core->smashLayer->minVelocityY, -6.0);

  core->switchPhase();
  ASSERT_EQ(core->currentPhase, GameCore::gamePhaseIndex);
  // Only what the new game put in: the player and its 20 clouds.
  EXPECT_EQ(listSizes(*core->spriteLayer), (std::vector<std::size_t>{0, 21}));
  EXPECT_EQ(listSizes(*core->smashLayer), twoEmpty);

  // The phases are held by their base type; the cast relies on the entry at gamePhaseIndex being a
  // GamePhase.
  const auto* play = static_cast<GamePhase*>(core->phases[GameCore::gamePhaseIndex].get());
  core->smashLayer->smash(play->player.get(), 4, 4);
  // Without particles at this point, the empty lists after the switch back would prove nothing.
  ASSERT_GT(core->smashLayer->lists[0]->count(), 0u);

  core->switchPhase();
  EXPECT_EQ(core->currentPhase, GameCore::titlePhaseIndex);
  EXPECT_EQ(listSizes(*core->spriteLayer), twoEmpty);
  EXPECT_EQ(listSizes(*core->smashLayer), twoEmpty);
}

// Back on the title after a game with particles flying, the frame holds
// nothing but the title's text: cleared, and no dropped list drawn.
TEST_F(GameCoreTest, TitleAfterAGameShowsNothingOfTheGame) {
  // The script acts before the frame, so after the switch at tick 20 that same frame must already
  // be a clean title. Frame 39 shows that nothing of the game turns up later.
  run(40, [this](long tick) {
    Headless::setKeyDown(VirtualKey::space, tick == 1);
    if (tick == 20) {
      auto* play = static_cast<GamePhase*>(core->phases[GameCore::gamePhaseIndex].get());
      core->smashLayer->smash(play->player.get(), 4, 4);
      core->switchPhase();
    }
  });
  EXPECT_EQ(shown.at(19).phase, GameCore::gamePhaseIndex);
  EXPECT_EQ(shown.at(20).phase, GameCore::titlePhaseIndex);
  EXPECT_TRUE(shown.at(20).pixels == GameTestSupport::titleScreen(*core));
  EXPECT_TRUE(shown.at(39).pixels == GameTestSupport::titleScreen(*core));
}

TEST_F(GameCoreTest, SecondGameKeepsTheScoreOfTheFirst) {
  // The first game starts at 1 and gets its 70 points at 5, the title returns at 10, and the press
  // at 12 starts the second game.
  run(30, [this](long tick) {
    Headless::setKeyDown(VirtualKey::space, tick == 1 || tick == 12);
    if (tick == 5) {
      core->addScore(70);
    }
    if (tick == 10) {
      core->switchPhase();
    }
  });
  EXPECT_EQ(shown.at(29).phase, GameCore::gamePhaseIndex);
  // At least 70, not exactly: the play itself may add points.
  EXPECT_GE(core->score, 70u);
  EXPECT_GE(core->hiScore, core->score);
}

struct AddressCase {
  std::uint32_t hiScore;
  const char* numbers;
  friend void PrintTo(const AddressCase& c, std::ostream* out) { *out << c.hiScore; }
};

class RankingAddressTest : public testing::TestWithParam<AddressCase> {};

// cryptscore = 7 x score + 1234 (wrapping), checksum = score / 13 +
// score mod 97 + 42, both written as signed 32-bit numbers.
TEST_P(RankingAddressTest, CarriesBothNumbersAsSigned32BitDecimals) {
  EXPECT_EQ(RankingAddress::forScore(GetParam().hiScore), rankingPrefix + GetParam().numbers);
}

// The large scores tell signed from unsigned arithmetic. For 0xFFFFFFFF the first number wraps to
// -7 + 1234 = 1227, but the checksum divides the unsigned value: 4294967295 / 13 = 330382099, plus
// 34 and 42. 0x20000000 shows a first number that turns negative only through the multiplication
// by 7.
INSTANTIATE_TEST_SUITE_P(
    Scores, RankingAddressTest,
    testing::Values(AddressCase{0, "1234&checksum=42"}, AddressCase{1000, "8234&checksum=148"},
                    AddressCase{0x20000000, "-536869678&checksum=41297869"},
                    AddressCase{0xFFFFFFFF, "1227&checksum=330382175"},
                    AddressCase{0xF0000000, "-1879046958&checksum=309733311"}));

struct TitleButtonsCase {
  const char* name;
  std::vector<int> keys;
  bool active;
  // 0 while the title goes on, 2 once start was pressed, 3 once quit was pressed.
  std::int32_t state;
  std::size_t addresses;
  friend void PrintTo(const TitleButtonsCase& c, std::ostream* out) { *out << c.name; }
};

class TitleButtonsTest : public GameCoreTest,
                         public testing::WithParamInterface<TitleButtonsCase> {};

// The three buttons are tested in the order ranking, start, quit, each
// whatever the others found.
TEST_P(TitleButtonsTest, ActOnTheirPressInOrder) {
  core->loadGraphics();
  core->initialize();
  Morvane::Phase& title = *core->phases[GameCore::titlePhaseIndex];
  // The keys go down only after initialize(): one already held when the title starts would give no
  // press.
  for (const int key : GetParam().keys) {
    Headless::setKeyDown(key, true);
  }
  title.update();
  EXPECT_EQ(title.active, GetParam().active);
  EXPECT_EQ(title.state, GetParam().state);
  EXPECT_EQ(Headless::openedAddresses().size(), GetParam().addresses);
}

// With start and Escape together the state is 3, because quit is tested last and overwrites the 2
// of start. Ranking with start still opens its address and then ends the title.
INSTANTIATE_TEST_SUITE_P(
    Keys, TitleButtonsTest,
    testing::Values(
        TitleButtonsCase{"None", {}, true, 0, 0},
        TitleButtonsCase{"Space", {VirtualKey::space}, false, 2, 0},
        TitleButtonsCase{"Escape", {VirtualKey::escape}, false, 3, 0},
        TitleButtonsCase{"StartAndEscape", {VirtualKey::z, VirtualKey::escape}, false, 3, 0},
        TitleButtonsCase{"RankingOnly", {VirtualKey::h}, true, 0, 1},
        TitleButtonsCase{"RankingAndStart", {VirtualKey::h, VirtualKey::space}, false, 2, 1},
        TitleButtonsCase{"OtherKey", {VirtualKey::letterA}, true, 0, 0}),
    [](const testing::TestParamInfo<TitleButtonsCase>& info) {
      return std::string(info.param.name);
    });

} // namespace

namespace {

// Skips the leading byte and puts the lowest byte first: {0, 0xE8, 0x03, 0, 0} gives 0xE8 + (0x03
// << 8) = 1000. An empty file gives 0. Meant for at most five bytes, the last of which is shifted
// by 24.
std::uint32_t scoreInFile(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    value |= std::uint32_t{bytes[i]} << (8 * (i - 1));
  }
  return value;
}

// The cast is unchecked and relies on the fixed index of the play phase. The core keeps ownership,
// so the reference must not outlive it.
GamePhase& playPhase(GameCore& core) {
  return static_cast<GamePhase&>(*core.phases[GameCore::gamePhaseIndex]);
}

// A best score raised in play, and what happens at tick 8 of the run.
struct RaisedBestCase {
  const char* name;
  std::function<void(GameCore&, long)> atTick;
  // Whether the file must exist while the core is still alive, before its destructor has had a
  // chance to write it.
  bool savedBeforeExit;
  friend void PrintTo(const RaisedBestCase& c, std::ostream* out) { *out << c.name; }
};

class RaisedBestTest : public GameCoreTest, public testing::WithParamInterface<RaisedBestCase> {};

} // namespace

// However the program then ends (a browser tab closed, a session ended), a
// new best score is on disk once its game is over or the player has looked
// away; a game still in play saves at the exit as before.
TEST_P(RaisedBestTest, IsSavedWhenItsGameIsOverOrTheWindowLosesTheFocus) {
  run(12, [this](long tick) {
    Headless::setKeyDown(VirtualKey::space, tick == 1);
    // The points at tick 5 fall in the running game, ahead of the event at 8; ticks 8 to 11 leave
    // time for the save.
    if (tick == 5) {
      core->addScore(70);
    }
    GetParam().atTick(*core, tick);
  });
  ASSERT_GE(core->hiScore, 70u);
  // exitProgram() is not called here, so a file found now was written during the run.
  if (GetParam().savedBeforeExit) {
    ASSERT_TRUE(std::filesystem::exists(hiScoreFile));
    EXPECT_EQ(scoreInFile(fileBytes(hiScoreFile)), core->hiScore);
  } else {
    EXPECT_FALSE(std::filesystem::exists(hiScoreFile));
  }
}

// GameOver sets the flag once, at tick 8. FocusLost sets the focus before every frame and keeps it
// away from 8 to the end.
INSTANTIATE_TEST_SUITE_P(
    Moments, RaisedBestTest,
    testing::Values(RaisedBestCase{"GameOver",
                                   [](GameCore& core, long tick) {
                                     if (tick == 8) {
                                       playPhase(core).gameOver = true;
                                     }
                                   },
                                   true},
                    RaisedBestCase{"FocusLost",
                                   [](GameCore&, long tick) { Headless::setFocus(tick < 8); },
                                   true},
                    RaisedBestCase{"StillInPlay", [](GameCore&, long) {}, false}),
    [](const testing::TestParamInfo<RaisedBestCase>& info) {
      return std::string(info.param.name);
    });

struct StoredMeanwhileCase {
  const char* name;
  std::uint32_t ownPoints;
  std::vector<std::uint8_t> storedMeanwhile;
  std::uint32_t bestOnTheTitle;
  friend void PrintTo(const StoredMeanwhileCase& c, std::ostream* out) { *out << c.name; }
};

class StoredMeanwhileTest : public GameCoreTest,
                            public testing::WithParamInterface<StoredMeanwhileCase> {};

// Another game in the same folder (another browser tab) stored a best score
// while this one played: back on the title, the better one shows.
TEST_P(StoredMeanwhileTest, TheTitleShowsTheLargerOfBoth) {
  run(20, [this](long tick) {
    Headless::setKeyDown(VirtualKey::space, tick == 1);
    if (tick == 4) {
      // Both are cleared first, so that the game's best starts from ownPoints alone, whatever the
      // first frames scored.
      core->score = 0;
      core->hiScore = 0;
      core->addScore(GetParam().ownPoints);
    }
    if (tick == 6) {
      // Written after the start-up has read the file and before the return to the title at 10, so
      // only a second reading can find it.
      writeFileBytes(hiScoreFile, GetParam().storedMeanwhile);
    }
    if (tick == 10) {
      core->switchPhase();
    }
  });
  EXPECT_EQ(core->currentPhase, GameCore::titlePhaseIndex);
  EXPECT_EQ(core->hiScore, GetParam().bestOnTheTitle);
}

// 0x1388 is 5000. Better takes it over 70, Worse keeps 70 over 3, and Rejected holds the same 5000
// behind a first byte of 1, so it does not count.
INSTANTIATE_TEST_SUITE_P(
    Files, StoredMeanwhileTest,
    testing::Values(StoredMeanwhileCase{"Better", 70, {0, 0x88, 0x13, 0, 0}, 5000},
                    StoredMeanwhileCase{"Worse", 70, {0, 3, 0, 0, 0}, 70},
                    StoredMeanwhileCase{"Rejected", 70, {1, 0x88, 0x13, 0, 0}, 70}),
    [](const testing::TestParamInfo<StoredMeanwhileCase>& info) {
      return std::string(info.param.name);
    });

namespace {

// A run of the program and the lines its screen reader must have been told,
// in order: one for each time the title or "Game Over" shows, however many
// frames it stays.
struct AnnouncementCase {
  const char* name;
  std::vector<std::uint8_t> storedAtStart; // the best score file, if any
  long frames;
  std::function<void(GameCore&, long)> atTick;
  std::vector<std::string> lines;
  friend void PrintTo(const AnnouncementCase& c, std::ostream* out) { *out << c.name; }
};

class AnnouncementTest : public GameCoreTest,
                         public testing::WithParamInterface<AnnouncementCase> {};

// A game started by Space at `start`, ended with `points` at `over`.
void playOneGame(GameCore& core, long tick, long start, long over, std::uint32_t points) {
  if (tick == start) {
    Headless::setKeyDown(VirtualKey::space, true);
  }
  if (tick == start + 1) {
    Headless::setKeyDown(VirtualKey::space, false);
  }
  if (tick == over) {
    // Cleared so that the announced score is exactly `points`; the best score is left as it was
    // and rises only if `points` beats it.
    core.score = 0;
    core.addScore(points);
    playPhase(core).gameOver = true;
  }
}

} // namespace

TEST_P(AnnouncementTest, TellsTheScreenReaderOnceEachTimeTheTitleOrGameOverShows) {
  if (!GetParam().storedAtStart.empty()) {
    writeFileBytes(hiScoreFile, GetParam().storedAtStart);
  }
  run(GetParam().frames, [this](long tick) { GetParam().atTick(*core, tick); });
  std::vector<std::string> lines;
  for (const Headless::AnnouncementRecord& record : Headless::announcements()) {
    // The core has not been destroyed yet, so its window can still be compared with the one each
    // line was sent to.
    EXPECT_EQ(record.window, core->mainWindow->hwnd);
    lines.push_back(record.text);
  }
  EXPECT_EQ(lines, GetParam().lines);
}

// In TwoGamesAndBack the presses at 20 and 50 return to the title and those at 2 and 30 start
// games; the second game's 30 points leave the best at 762. In LostGameLeftOnGameOver the screen
// stays for some thirty frames and is told once.
INSTANTIATE_TEST_SUITE_P(
    Runs, AnnouncementTest,
    testing::Values(
        AnnouncementCase{
            "TitleAlone", {0, 0x88, 0x13, 0, 0}, 30, [](GameCore&, long) {}, {"Best score 5000"}},
        AnnouncementCase{"NoFileYet", {}, 10, [](GameCore&, long) {}, {"Best score 0"}},
        AnnouncementCase{"PlayWithoutAnEnd",
                         {},
                         30,
                         [](GameCore& core, long tick) { playOneGame(core, tick, 2, 1000, 0); },
                         {"Best score 0"}},
        AnnouncementCase{"LostGameLeftOnGameOver",
                         {0, 0x88, 0x13, 0, 0},
                         40,
                         [](GameCore& core, long tick) { playOneGame(core, tick, 2, 10, 70); },
                         {"Best score 5000", "Game Over. Score 70"}},
        AnnouncementCase{"TwoGamesAndBack",
                         {},
                         60,
                         [](GameCore& core, long tick) {
                           playOneGame(core, tick, 2, 10, 762);
                           playOneGame(core, tick, 20, 1000, 0); // leaves Game Over
                           playOneGame(core, tick, 30, 40, 30);
                           playOneGame(core, tick, 50, 1000, 0);
                         },
                         {"Best score 0", "Game Over. Score 762", "Best score 762",
                          "Game Over. Score 30", "Best score 762"}},
        AnnouncementCase{"HeldPlayLooksAway",
                         {},
                         40,
                         [](GameCore& core, long tick) {
                           playOneGame(core, tick, 2, 30, 220);
                           // The focus is away for ticks 10 to 20, in the middle of play; losing
                           // and regaining it must add no line.
                           Headless::setFocus(tick < 10 || tick > 20);
                         },
                         {"Best score 0", "Game Over. Score 220"}}),
    [](const testing::TestParamInfo<AnnouncementCase>& info) {
      return std::string(info.param.name);
    });
