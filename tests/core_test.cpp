/*
 * Runs Morvane::Core frame by frame on the headless platform and checks in which order it updates,
 * draws, switches, asks to exit and destroys. TestCore and its phases append to one shared Log,
 * which the tests compare with the expected sequence; what a phase does in a test is set through
 * its onUpdate and onDraw hooks. A frame updates the current phase, draws it and then acts on the
 * state of a phase that is no longer active. Destructors write to the Log as well, so it must be
 * declared before the core and outlive it.
 */
#include "framework/core.h"

#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "framework/phase.h"
#include "framework/sprite.h"
#include "framework/spritelayer.h"
#include "platform/headless/headless.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Log = std::vector<std::string>;

// A phase that records what the core does with it and runs a scripted
// action in each update.
class TestPhase : public Morvane::Phase {
public:
  TestPhase(Morvane::Core* core, std::string name, Log& log)
      : Phase(core), name(std::move(name)), log(log) {}
  ~TestPhase() override { log.push_back(name + " destroyed"); }

  void draw(Morvane::DIBitmap* target) override {
    log.push_back("draw " + name);
    if (onDraw) {
      onDraw(target);
    }
  }
  void update() override {
    // The count goes up before the hook runs, so a hook sees 1 in the first update.
    ++updates;
    log.push_back("update " + name);
    if (onUpdate) {
      onUpdate(*this);
    }
  }
  void start() override {
    // The base call is what makes the phase active again and clears its state; the log entry is
    // added to it.
    Phase::start();
    log.push_back("start " + name);
  }

  // Both fields are needed to end a phase: the core looks at the state only when active is false.
  void finish(std::int32_t finalState) {
    active = false;
    state = finalState;
  }

  std::string name;
  Log& log;
  int updates = 0;
  std::function<void(TestPhase&)> onUpdate;
  std::function<void(Morvane::DIBitmap*)> onDraw;
};

// Two phases, toggled by switchPhase. canExit and exit only record that
// they were called and keep the base behaviour.
class TestCore : public Morvane::Core {
public:
  explicit TestCore(Log& log) : log(log) {}
  // A derived destructor's body runs before the base class is destroyed, so this entry comes ahead
  // of those of the phases that Core still owns.
  ~TestCore() override { log.push_back("derived core clean-up"); }

  void initialize() override {
    // Phases of an earlier call are released while the old table is still in place.
    releasePhases();
    phaseCount = 2;
    phases = std::make_unique<std::unique_ptr<Morvane::Phase>[]>(2);
    phases[0] = std::make_unique<TestPhase>(this, "title", log);
    phases[1] = std::make_unique<TestPhase>(this, "play", log);
    currentPhase = 0;
    phases[0]->start();
  }
  void switchPhase() override {
    log.push_back("switch");
    // With two phases 1 - currentPhase goes from 0 to 1 and back. Only the phase entered is
    // started; the one left keeps its fields.
    currentPhase = 1 - currentPhase;
    phases[currentPhase]->start();
  }
  void loadGraphics() override {}
  bool canExit() override {
    log.push_back("canExit");
    return Core::canExit();
  }
  void exit() override {
    log.push_back("exit");
    Core::exit();
  }

  // The cast is unchecked and relies on initialize having filled the table with TestPhase objects;
  // it must not be used on an empty table or entry.
  TestPhase& phase(int index) { return static_cast<TestPhase&>(*phases[index]); }

  Log& log;
};

class CoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    Headless::reset();
    core.initialize();
    // initialize logs "start title"; clearing it lets each test begin with an empty log.
    log.clear();
  }

  // Declared before the core, the log is destroyed after it and can still take the entries of its
  // destructors.
  Log log;
  TestCore core{log};
};

TEST_F(CoreTest, FinishedPhaseIsDrawnThatFrameAndTheNextUpdatesOneTickLater) {
  core.phase(0).onUpdate = [](TestPhase& phase) {
    if (phase.updates == 2) {
      phase.finish(Morvane::Phase::stateNextPhase);
    }
  };
  core.frame();
  core.frame();
  // The second update ends the phase, yet it is still drawn in that frame. The switch follows the
  // drawing, and the new phase is started but gets no update until the next frame.
  EXPECT_THAT(log, ElementsAre("update title", "draw title", "update title", "draw title", "switch",
                               "start play"));
  EXPECT_EQ(core.currentPhase, 1);
  EXPECT_EQ(core.phase(1).updates, 0);

  log.clear();
  core.frame();
  EXPECT_THAT(log, ElementsAre("update play", "draw play"));
  EXPECT_FALSE(core.phase(0).active) << "the core leaves the finished phase as it is";
  EXPECT_EQ(core.phase(0).state, Morvane::Phase::stateNextPhase);

  // The play phase ends at its next update, which toggles back to the title phase and so shows a
  // finished phase being started again.
  core.phase(1).onUpdate = [](TestPhase& phase) { phase.finish(Morvane::Phase::stateNextPhase); };
  core.frame();
  EXPECT_EQ(core.currentPhase, 0);
  EXPECT_TRUE(core.phase(0).active) << "start makes it run again";
  EXPECT_EQ(core.phase(0).state, Morvane::Phase::stateNone);
  EXPECT_TRUE(Headless::messageBoxes().empty());
}

TEST_F(CoreTest, QuitStateAsksEveryFrameUntilThePhaseSwitches) {
  // After the first update the phase is inactive but still current, so it goes on being updated
  // and drawn. The fourth update changes only the state; active is already false, so that is
  // enough to switch.
  core.phase(0).onUpdate = [](TestPhase& phase) {
    if (phase.updates == 1) {
      phase.finish(Morvane::Phase::stateQuit);
    } else if (phase.updates == 4) {
      phase.state = Morvane::Phase::stateNextPhase;
    }
  };
  for (int frame = 0; frame < 3; ++frame) {
    core.frame();
  }
  // The exit request repeats in each frame because nothing clears the phase's state, and a frame
  // after it runs as before.
  EXPECT_THAT(log, ElementsAre("update title", "draw title", "canExit", "exit", "update title",
                               "draw title", "canExit", "exit", "update title", "draw title",
                               "canExit", "exit"));
  EXPECT_EQ(core.currentPhase, 0);

  log.clear();
  core.frame();
  EXPECT_THAT(log, ElementsAre("update title", "draw title", "switch", "start play"));
  EXPECT_TRUE(Headless::messageBoxes().empty());
}

class InvalidStateTest : public CoreTest, public ::testing::WithParamInterface<std::int32_t> {};

INSTANTIATE_TEST_SUITE_P(States, InvalidStateTest, ::testing::Values(0, 1, 4, -1));

// For these states a finished phase causes neither a switch nor an exit, only the message. The
// phase stays current and inactive, so each further frame shows one more.
TEST_P(InvalidStateTest, ShowsTheMessageOncePerFrameAndChangesNothing) {
  const std::int32_t state = GetParam();
  core.phase(0).onUpdate = [state](TestPhase& phase) { phase.finish(state); };
  core.frame();
  ASSERT_EQ(Headless::messageBoxes().size(), 1u);
  // The reference points into the list of records, which the next frame extends, so it is read
  // only before that.
  const Headless::MessageBoxRecord& box = Headless::messageBoxes()[0];
  EXPECT_EQ(box.owner, nullptr);
  EXPECT_EQ(box.text, "invalid phasestate");
  EXPECT_EQ(box.caption, "Error");
  EXPECT_THAT(log, ElementsAre("update title", "draw title"));

  core.frame();
  EXPECT_EQ(Headless::messageBoxes().size(), 2u);
  EXPECT_EQ(core.currentPhase, 0);
  EXPECT_FALSE(core.phase(0).active);
  EXPECT_EQ(core.phase(0).state, state);
}

TEST_F(CoreTest, ActivePhaseStateIsNotLookedAt) {
  // State 1 brings up the message once a phase has finished, as InvalidStateTest shows; here
  // active stays true and it is ignored.
  core.phase(0).onUpdate = [](TestPhase& phase) { phase.state = 1; };
  core.frame();
  core.frame();
  EXPECT_TRUE(Headless::messageBoxes().empty());
  EXPECT_EQ(core.currentPhase, 0);
}

// The real layers: a sprite of colour 5 and, over it, a glyph whose left
// half is colour 7 and whose right half is transparent.
TEST_F(CoreTest, SpriteLayerIsDrawnUnderThePhasesText) {
  constexpr int cell = 16;
  core.backBuffer = std::make_unique<Morvane::DIBitmap>();
  core.backBuffer->create(64, 32, 8);
  // The buffer is filled with 0 so that the last two checks below can tell pixels nobody drew.
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 64; ++x) {
      core.backBuffer->setPixel(x, y, 0);
    }
  }

  Morvane::DIBitmap spritePicture;
  spritePicture.create(cell, cell, 8);
  Morvane::DIBitmap fontPicture;
  fontPicture.create(cell, cell, 8);
  for (int y = 0; y < cell; ++y) {
    for (int x = 0; x < cell; ++x) {
      spritePicture.setPixel(x, y, 5);
      // Columns 0 to 7 of the glyph get colour 7; the others get 0, which the font layer leaves
      // out when drawing.
      fontPicture.setPixel(x, y, x < cell / 2 ? 7 : 0);
    }
  }
  core.spriteLayer = std::make_unique<Morvane::SpriteLayer>();
  core.spriteLayer->setSource(&spritePicture);
  core.spriteLayer->appendList();
  core.fontLayer = std::make_unique<Morvane::FontLayer>();
  core.fontLayer->setSource(&fontPicture);
  core.fontLayer->glyphWidth = cell;
  core.fontLayer->glyphHeight = cell;
  // The text "A" is thus the first glyph, the only one the 16 by 16 font picture has room for.
  core.fontLayer->firstChar = 'A';

  // At (4, 4) with a size of 16 the sprite covers 4 to 19 both ways, while the glyph drawn at (0,
  // 0) covers 0 to 15. They overlap only in part, which gives pixels of every combination.
  Morvane::Sprite sprite;
  sprite.frames = {Morvane::Point{0, 0}};
  sprite.width = cell;
  sprite.height = cell;
  sprite.x = 4;
  sprite.y = 4;
  sprite.alive = true;
  sprite.visible = true;
  core.spriteLayer->addSprite(0, &sprite);
  core.phase(0).onDraw = [this](Morvane::DIBitmap* target) {
    EXPECT_EQ(target, core.backBuffer.get());
    core.fontLayer->drawText(target, 0, 0, "A");
  };

  core.frame();
  const Morvane::DIBitmap& frame = *core.backBuffer;
  // Column 5 lies in the glyph's solid half and column 12 in its transparent one, both over the
  // sprite. (18, 18) is past the glyph and (2, 2) is before the sprite. (12, 2) is transparent
  // glyph with no sprite below, and (30, 10) is outside both.
  EXPECT_EQ(frame.getPixel(5, 5), 7) << "the text lies over the sprite";
  EXPECT_EQ(frame.getPixel(12, 5), 5) << "the sprite shows through the glyph's transparent part";
  EXPECT_EQ(frame.getPixel(18, 18), 5) << "the sprite outside the glyph";
  EXPECT_EQ(frame.getPixel(2, 2), 7) << "the glyph outside the sprite";
  EXPECT_EQ(frame.getPixel(12, 2), 0);
  EXPECT_EQ(frame.getPixel(30, 10), 0);
}

TEST(CoreReleaseTest, NullTableAndNullEntries) {
  Log log;
  TestCore core(log);
  core.phaseCount = 3;
  core.currentPhase = 2;
  // The table is still null although the count says 3, so releasing must check the table before
  // its entries.
  core.releasePhases();
  EXPECT_EQ(core.phases, nullptr);

  // Entry 1 stays null between two phases and must be passed over without ending the release
  // early.
  core.phases = std::make_unique<std::unique_ptr<Morvane::Phase>[]>(3);
  core.phases[0] = std::make_unique<TestPhase>(&core, "first", log);
  core.phases[2] = std::make_unique<TestPhase>(&core, "third", log);
  core.releasePhases();
  EXPECT_THAT(log, ElementsAre("first destroyed", "third destroyed"));
  EXPECT_EQ(core.phases, nullptr);
  // Releasing leaves the count and the current index alone, so they say nothing about whether
  // phases exist.
  EXPECT_EQ(core.phaseCount, 3);
  EXPECT_EQ(core.currentPhase, 2);

  // The index is still 2 while the table is gone, so a frame has to test the table before using
  // the index.
  core.frame();
  EXPECT_THAT(log, ElementsAre("first destroyed", "third destroyed"))
      << "a frame without phases or layers does nothing";
  EXPECT_TRUE(Headless::messageBoxes().empty());
}

// Parts that record their destruction.
template <class Base>
class Recorded : public Base {
public:
  Recorded(Log& log, std::string name) : log(log), name(std::move(name)) {}
  // The override compiles only if the base's destructor is virtual, which is also what lets the
  // core's base-class pointers reach this entry.
  ~Recorded() override { log.push_back(name + " destroyed"); }
  Log& log;
  std::string name;
};

TEST(CoreDestructionTest, DerivedCleanUpThenPhasesThenGraphicsInOrder) {
  Log log;
  {
    TestCore core(log);
    core.initialize();
    core.backBuffer = std::make_unique<Recorded<Morvane::DIBitmap>>(log, "back buffer");
    core.spriteLayer = std::make_unique<Recorded<Morvane::SpriteLayer>>(log, "sprite layer");
    core.fontLayer = std::make_unique<Recorded<Morvane::FontLayer>>(log, "font layer");
    // The inner scope destroys the core while the log still lives; clearing drops the start entry,
    // so only the destruction remains.
    log.clear();
  }
  EXPECT_THAT(log, ElementsAre("derived core clean-up", "title destroyed", "play destroyed",
                               "back buffer destroyed", "sprite layer destroyed",
                               "font layer destroyed"));
}

TEST(PhaseTest, ConstructionAndStartLeaveItRunning) {
  Log log;
  TestCore core(log);
  // This phase is not in the core's table; it only points to the core, and being declared later it
  // is destroyed first.
  TestPhase phase(&core, "phase", log);
  EXPECT_EQ(phase.core, &core);
  EXPECT_TRUE(phase.active);
  EXPECT_EQ(phase.state, Morvane::Phase::stateNone);
  // Ending the phase first changes both fields, so the checks after start show that it resets
  // them.
  phase.finish(Morvane::Phase::stateQuit);
  phase.start();
  EXPECT_TRUE(phase.active);
  EXPECT_EQ(phase.state, Morvane::Phase::stateNone);
}

} // namespace
