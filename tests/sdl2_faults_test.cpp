// The game on the real SDL backend under a private X server, through what
// goes wrong around it: a joystick plugged in and out at any moment (SDL's
// virtual joystick), a gamepad in the standard layout, the stick at and around its thresholds, the
// focus lost while keys are held and the play held meanwhile, the window minimised and restored,
// closed during a game and on the title, and SIGTERM during play. The game core runs in this
// process, driven frame by frame by a script of steps.
#include "framework/dibitmap.h"
#include "framework/input.h"
#include "game/gamecore.h"
#include "game/gamephase.h"
#include "game/hiscorestore.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "game/openphase.h"
#include "game/player.h"
#include "gametestsupport.h"
#include "platform/emulated/moduleinstance.h"
#include "platform/sdl2/testsupport.h"
#include "scratchdirectory.h"
#include "testfiles.h"
#include "tests/xvfb.h"
#include "tests/xvfbfixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

constexpr unsigned watchdogSeconds = 120;
// A step that is not done after this many frames has failed.
constexpr long stepPatience = 200;

// The game's thresholds on SDL's signed axes: the backend reports 0..65535
// (the axis plus 32768), and a stick is pushed strictly beyond a third in
// from either end, 21845 and 43690.
constexpr int rightThresholdAxis = 43690 - 32768;
constexpr int leftThresholdAxis = 21845 - 32768;
constexpr int joystickButton1 = 1;

class ScriptedCore;

// One step of a script: acts, and answers whether it is done; asked again
// every frame until it is.
struct Step {
  std::string what;
  std::function<bool(ScriptedCore& game, long framesInStep)> run;
};

// The game core with a script run before each of its frames, on the thread
// of the message loop, where it may read and act on the game at will.
class ScriptedCore : public GameCore {
public:
  void frame() override {
    if (!finished && next < steps.size()) {
      const Step& step = steps[next];
      if (step.run(*this, framesInStep)) {
        ++next;
        framesInStep = 0;
      } else if (++framesInStep > stepPatience) {
        failure = "step '" + step.what + "' was not done in time";
        finished = true;
      }
    }
    if (next == steps.size() || (finished && failure)) {
      finished = true;
      Platform::postQuit(0);
    }
    // Kept in the middle of the screen with all its lives, the player
    // lives as long as a script needs it.
    if (holdPlayer && play() != nullptr && play()->player) {
      play()->player->y = 100;
      play()->player->vy = 0;
      play()->player->lives = 5;
    }
    ++frames;
    GameCore::frame();
  }

  GamePhase* play() const {
    return currentPhase == gamePhaseIndex ? static_cast<GamePhase*>(phases[gamePhaseIndex].get())
                                          : nullptr;
  }
  OpenPhase* title() const {
    return currentPhase == titlePhaseIndex ? static_cast<OpenPhase*>(phases[titlePhaseIndex].get())
                                           : nullptr;
  }
  // The back buffer's pixels as the last frame left them.
  std::vector<std::uint8_t> picture() const {
    const std::uint8_t* pixels = backBuffer->pixels;
    return {pixels,
            pixels + static_cast<std::size_t>(MainWindow::clientWidth) * MainWindow::clientHeight};
  }
  // Whether the player's button is down at its last poll.
  bool playerPressed(int Player::*button) const {
    const GamePhase* game = play();
    return game != nullptr && game->player &&
           game->player->input->records[game->player.get()->*button].pressed;
  }

  std::vector<Step> steps;
  std::size_t next = 0;
  long framesInStep = 0;
  long frames = 0;
  bool holdPlayer = false;
  bool finished = false;
  std::optional<std::string> failure;
};

class SdlGameFaultTest : public XvfbHarness::SharedXvfbTest {
protected:
  SdlGameFaultTest() : SharedXvfbTest(watchdogSeconds) {}

  void SetUp() override {
    SharedXvfbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) {
      return;
    }
    if (SdlTestSupport::joystickCount() > 0) {
      GTEST_SKIP() << "a real joystick is plugged in";
    }
    core = std::make_unique<ScriptedCore>();
  }

  void TearDown() override { installProgramCore(nullptr); }

  // Runs the program with its steps, after a first one that finds the window
  // and gives it the focus; returns when the script ends or the window goes.
  void play(std::vector<Step> steps) {
    steps.insert(steps.begin(), Step{"find and focus the window", [this](ScriptedCore&, long) {
                                       xWindow = server->findWindow("window");
                                       if (xWindow != 0) {
                                         server->focus(xWindow);
                                       }
                                       return xWindow != 0;
                                     }});
    core->steps = std::move(steps);
    installProgramCore(core.get());
    core->run(Emulated::moduleInstance());
    EXPECT_FALSE(core->failure) << *core->failure;
  }

  // The program's end: the game core's destruction saves the best score.
  void exitProgram() {
    installProgramCore(nullptr);
    core.reset();
  }

  // Steps that hold a key for a few frames, as a user taps it.
  Step keyDown(const std::string& key) {
    return {"press " + key, [this, key](ScriptedCore&, long) { return server->keyDown(key); }};
  }
  Step keyUp(const std::string& key) {
    return {"release " + key, [this, key](ScriptedCore&, long) { return server->keyUp(key); }};
  }
  static Step waitUntil(const std::string& what, std::function<bool(ScriptedCore&)> condition) {
    return {what, [condition](ScriptedCore& game, long) { return condition(game); }};
  }
  // Holds for this many frames, then checks what must have held throughout.
  static Step during(const std::string& what, long frames,
                     std::function<bool(ScriptedCore&)> holds) {
    return {what, [what, frames, holds](ScriptedCore& game, long framesInStep) {
              if (!holds(game)) {
                game.failure = "not so: " + what;
                game.finished = true;
              }
              return framesInStep >= frames;
            }};
  }
  static Step act(const std::string& what, std::function<void(ScriptedCore&)> action) {
    return {what, [action](ScriptedCore& game, long) {
              action(game);
              return true;
            }};
  }
  // A tap of the key: down until the game sees it, then up.
  std::vector<Step> tap(const std::string& key, std::function<bool(ScriptedCore&)> seen) {
    return {keyDown(key), waitUntil(key + " has its effect", std::move(seen)), keyUp(key)};
  }
  // The player drops below the bottom edge, which ends the game.
  static std::vector<Step> endTheGame() {
    return {act("drop the player below the screen",
                [](ScriptedCore& game) {
                  game.holdPlayer = false;
                  game.play()->player->y = 2000;
                }),
            waitUntil("game over", [](ScriptedCore& game) { return game.play()->gameOver; })};
  }
  static bool onTitle(ScriptedCore& game) { return game.title() != nullptr; }
  static bool inPlay(ScriptedCore& game) {
    return game.play() != nullptr && !game.play()->gameOver;
  }

  ScratchDirectory scratch;
  XvfbHarness::WindowId xWindow = 0;
  std::unique_ptr<ScriptedCore> core;
};

template <typename... Parts>
std::vector<Step> script(Parts... parts) {
  std::vector<Step> steps;
  (
      [&steps](auto part) {
        if constexpr (std::is_same_v<decltype(part), Step>) {
          steps.push_back(std::move(part));
        } else {
          for (Step& step : part) {
            steps.push_back(std::move(step));
          }
        }
      }(std::move(parts)),
      ...);
  return steps;
}

// A joystick plugged in during a game steers from that moment and leads
// back from "Game Over"; the keys keep their bindings. One unplugged during
// play leaves the keys working, and one plugged in again works at once with
// the thresholds it was bound with, pushed only strictly beyond them.
TEST_F(SdlGameFaultTest, JoystickPluggedInAndOutServesFromTheMomentItIsThere) {
  std::unique_ptr<SdlTestSupport::VirtualJoystick> stick;
  const auto setStick = [&stick](int x, int y, unsigned buttons) {
    return [&stick, x, y, buttons](ScriptedCore&) { stick->set(x, y, buttons); };
  };
  const auto pressedAfterAWhile = [](const std::string& what, int Player::*button, bool pressed) {
    return [what, button, pressed](ScriptedCore& game, long framesInStep) {
      if (framesInStep < 4) {
        return false;
      }
      if (game.playerPressed(button) != pressed) {
        game.failure = "stick " + what + (pressed ? ": not pushed" : ": pushed");
        game.finished = true;
      }
      return true;
    };
  };
  const auto threshold = [&](const std::string& what, int x, int y, int Player::*button,
                             bool pressed) {
    return std::vector<Step>{act("stick " + what, setStick(x, y, 0)),
                             Step{"stick " + what, pressedAfterAWhile(what, button, pressed)}};
  };
  core->holdPlayer = true;
  play(script(
      during("no joystick: the title's start button has its two keys only", 1,
             [](ScriptedCore& game) {
               return game.title()->input->records[game.title()->startButton].entries.size() == 2;
             }),
      tap("space", inPlay),
      tap("Right", [](ScriptedCore& game) { return game.playerPressed(&Player::rightButton); }),
      act("plug a joystick in during the game",
          [&stick](ScriptedCore&) { stick = std::make_unique<SdlTestSupport::VirtualJoystick>(); }),
      act("stick fully right", setStick(32767, 0, 0)),
      waitUntil("the stick plugged in during the game steers it",
                [](ScriptedCore& game) { return game.playerPressed(&Player::rightButton); }),
      tap("Left", [](ScriptedCore& game) { return game.playerPressed(&Player::leftButton); }),
      act("stick back to the middle", setStick(0, 0, 0)), endTheGame(),
      act("joystick button 1", setStick(0, 0, joystickButton1)),
      waitUntil("this game's continue button has the stick's button", onTitle),
      act("button up", setStick(0, 0, 0)), during("the title waits for a new press", 5, onTitle),
      act("joystick button 1 on the new title",
          [&stick](ScriptedCore& game) {
            game.holdPlayer = true;
            stick->set(0, 0, joystickButton1);
          }),
      waitUntil("the joystick starts the next game", inPlay), act("button up", setStick(0, 0, 0)),
      threshold("exactly on the right threshold", rightThresholdAxis, 0, &Player::rightButton,
                false),
      threshold("just beyond the right threshold", rightThresholdAxis + 1, 0, &Player::rightButton,
                true),
      threshold("exactly on the left threshold", leftThresholdAxis, 0, &Player::leftButton, false),
      threshold("just beyond the left threshold", leftThresholdAxis - 1, 0, &Player::leftButton,
                true),
      threshold("exactly on the down threshold", 0, rightThresholdAxis, &Player::downButton, false),
      threshold("just beyond the down threshold", 0, rightThresholdAxis + 1, &Player::downButton,
                true),
      threshold("exactly on the up threshold", 0, leftThresholdAxis, &Player::upButton, false),
      threshold("just beyond the up threshold", 0, leftThresholdAxis - 1, &Player::upButton, true),
      act("stick right", setStick(32767, 0, 0)),
      waitUntil("the stick steers",
                [](ScriptedCore& game) { return game.playerPressed(&Player::rightButton); }),
      act("unplug the joystick in the middle of the game",
          [&stick](ScriptedCore&) { stick.reset(); }),
      during("an unplugged stick pushes nothing and the game goes on", 10,
             [](ScriptedCore& game) {
               return inPlay(game) && !game.playerPressed(&Player::rightButton);
             }),
      tap("Left", [](ScriptedCore& game) { return game.playerPressed(&Player::leftButton); }),
      act("plug it in again, pushed right",
          [&stick](ScriptedCore&) {
            stick = std::make_unique<SdlTestSupport::VirtualJoystick>();
            stick->set(32767, 0, 0);
          }),
      waitUntil("the stick steers again",
                [](ScriptedCore& game) { return game.playerPressed(&Player::rightButton); }),
      act("stick back to the middle", setStick(0, 0, 0)), endTheGame(),
      act("joystick button 1 after this game", setStick(0, 0, joystickButton1)),
      waitUntil("the joystick returns to the title", onTitle)));
  stick.reset();
}

// A gamepad that SDL maps as a game controller plays the game through the
// joystick model: A starts, the d-pad (a hat) and the left stick steer,
// Start leads back from "Game Over"; its own button numbers do not matter.
TEST_F(SdlGameFaultTest, AMappedGamepadStartsSteersAndLeadsBack) {
  using Pad = SdlTestSupport::VirtualGameController;
  Pad pad;
  ASSERT_TRUE(pad.mapped());
  const auto button = [&pad](Pad::Button which, bool down) {
    return [&pad, which, down](ScriptedCore&) { pad.setButton(which, down); };
  };
  const auto steers = [](int Player::*wanted) {
    return [wanted](ScriptedCore& game) { return game.playerPressed(wanted); };
  };
  core->holdPlayer = true;
  play(script(act("B on the title", button(Pad::Button::b, true)),
              during("B starts nothing", 10, onTitle), act("B up", button(Pad::Button::b, false)),
              act("A on the title", button(Pad::Button::a, true)),
              waitUntil("A starts a game", inPlay), act("A up", button(Pad::Button::a, false)),
              act("d-pad right", [&pad](ScriptedCore&) { pad.setDirectionPad(Pad::padRight); }),
              waitUntil("the d-pad steers right", steers(&Player::rightButton)),
              act("d-pad up", [&pad](ScriptedCore&) { pad.setDirectionPad(Pad::padUp); }),
              waitUntil("the d-pad steers up", steers(&Player::upButton)),
              act("d-pad back, stick left",
                  [&pad](ScriptedCore&) {
                    pad.setDirectionPad(Pad::padCentred);
                    pad.setStick(-32768, 0);
                  }),
              waitUntil("the stick steers left", steers(&Player::leftButton)),
              act("stick down", [&pad](ScriptedCore&) { pad.setStick(0, 32767); }),
              waitUntil("the stick steers down", steers(&Player::downButton)),
              act("stick back", [&pad](ScriptedCore&) { pad.setStick(0, 0); }), endTheGame(),
              act("Start after the game", button(Pad::Button::start, true)),
              waitUntil("Start leads back to the title", onTitle)));
}

struct PadPlugCase {
  const char* name;
  SdlTestSupport::VirtualGameController::Button button;
  friend void PrintTo(const PadPlugCase& c, std::ostream* out) { *out << c.name; }
};

class SdlPadOnTheTitleTest : public SdlGameFaultTest,
                             public testing::WithParamInterface<PadPlugCase> {};

// A pad plugged in while the title shows starts a game with A or Start at
// once, steers it and leads back; the keys still start the next game.
TEST_P(SdlPadOnTheTitleTest, StartsAGameAtOnce) {
  using Pad = SdlTestSupport::VirtualGameController;
  std::unique_ptr<Pad> pad;
  const Pad::Button starter = GetParam().button;
  core->holdPlayer = true;
  play(script(
      during("the title, no pad", 5, onTitle),
      act("plug a pad in on the title", [&pad](ScriptedCore&) { pad = std::make_unique<Pad>(); }),
      during("the title, the pad at rest", 5, onTitle),
      act("press it", [&pad, starter](ScriptedCore&) { pad->setButton(starter, true); }),
      waitUntil("the pad starts a game", inPlay),
      act("let go", [&pad, starter](ScriptedCore&) { pad->setButton(starter, false); }),
      act("d-pad left", [&pad](ScriptedCore&) { pad->setDirectionPad(Pad::padLeft); }),
      waitUntil("the d-pad steers left",
                [](ScriptedCore& game) { return game.playerPressed(&Player::leftButton); }),
      act("d-pad back", [&pad](ScriptedCore&) { pad->setDirectionPad(Pad::padCentred); }),
      endTheGame(),
      act("press it after the game",
          [&pad, starter](ScriptedCore&) { pad->setButton(starter, true); }),
      waitUntil("the pad leads back to the title", onTitle),
      act("let go", [&pad, starter](ScriptedCore&) { pad->setButton(starter, false); }),
      tap("space", inPlay)));
  pad.reset();
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, SdlPadOnTheTitleTest,
    testing::Values(PadPlugCase{"A", SdlTestSupport::VirtualGameController::Button::a},
                    PadPlugCase{"Start", SdlTestSupport::VirtualGameController::Button::start}),
    [](const testing::TestParamInfo<PadPlugCase>& info) { return std::string(info.param.name); });

// A game in play holds while the focus is elsewhere: no frame step, the
// picture as it was. A key let go meanwhile is up once the focus is back,
// and works again at the next press.
TEST_F(SdlGameFaultTest, FocusLostMidGameHoldsThePlayUntilItIsBack) {
  XvfbHarness::WindowId other = 0;
  std::vector<std::uint8_t> held;
  core->holdPlayer = true;
  play(script(
      tap("space", inPlay), keyDown("Right"),
      waitUntil("Right held",
                [](ScriptedCore& game) { return game.playerPressed(&Player::rightButton); }),
      act("focus another window",
          [&](ScriptedCore&) {
            other = server->openOtherWindow(0, 0, 100, 100);
            server->focus(other);
          }),
      waitUntil("the play holds", [](ScriptedCore& game) { return game.playHeld(); }),
      act("the picture held", [&](ScriptedCore& game) { held = game.picture(); }),
      during("nothing moves without the focus", 20,
             [&](ScriptedCore& game) { return game.playHeld() && game.picture() == held; }),
      keyUp("Right"), act("focus the game again", [&](ScriptedCore&) { server->focus(xWindow); }),
      waitUntil("the play goes on", [](ScriptedCore& game) { return !game.playHeld(); }),
      during("Right is up", 10,
             [](ScriptedCore& game) {
               return inPlay(game) && !game.playerPressed(&Player::rightButton);
             }),
      tap("Right", [](ScriptedCore& game) { return game.playerPressed(&Player::rightButton); })));
}

// Minimised in play (unmapped, as a window manager does it), the game holds
// while its timer ticks on; restored, it goes on, and the window shows what
// the game draws.
TEST_F(SdlGameFaultTest, MinimisedAndRestoredTheGameHoldsAndShowsItsPicture) {
  long framesBefore = 0;
  std::vector<std::uint8_t> held;
  std::vector<std::uint32_t> title;
  const auto xdotool = [this](const char* command) {
    return XvfbHarness::runProgram({"xdotool", command, "--sync", std::to_string(xWindow)},
                                   server->environment()) == 0;
  };
  play(script(tap("space", inPlay),
              act("minimise the window",
                  [&](ScriptedCore& game) {
                    framesBefore = game.frames;
                    EXPECT_TRUE(xdotool("windowunmap"));
                  }),
              waitUntil("the play holds", [](ScriptedCore& game) { return game.playHeld(); }),
              act("the picture held", [&](ScriptedCore& game) { held = game.picture(); }),
              waitUntil("the timer ticks on while minimised",
                        [&](ScriptedCore& game) {
                          EXPECT_EQ(game.picture(), held);
                          return game.frames >= framesBefore + 30;
                        }),
              act("restore the window",
                  [&](ScriptedCore&) {
                    EXPECT_TRUE(xdotool("windowmap"));
                    server->waitUntilViewable(xWindow);
                    server->focus(xWindow);
                  }),
              endTheGame(), tap("space", onTitle),
              act("the title as it must look",
                  [&](ScriptedCore& game) { title = GameTestSupport::titleScreen(game); }),
              waitUntil("the restored window shows the title", [&](ScriptedCore&) {
                const std::optional<XvfbHarness::WindowGeometry> where = server->geometry(xWindow);
                return where &&
                       server->capture(where->x, where->y, where->width, where->height).pixels ==
                           title;
              })));
}

struct EndingCase {
  const char* name;
  bool duringPlay; // else back on the title first
  bool bySignal;   // SIGTERM, else the window's close box
  friend void PrintTo(const EndingCase& c, std::ostream* out) { *out << c.name; }
};

class SdlGameEndingTest : public SdlGameFaultTest,
                          public testing::WithParamInterface<EndingCase> {};

// However the program is ended, the best score of this run is on disk.
TEST_P(SdlGameEndingTest, SavesTheBestScoreOfTheRun) {
  writeFileBytes(HiScoreStore::fileName, {0, 100, 0, 0, 0});
  const std::uint32_t reached = 1234;
  std::vector<Step> steps =
      script(tap("space", inPlay),
             act("score in play", [reached](ScriptedCore& game) { game.addScore(reached); }));
  if (!GetParam().duringPlay) {
    for (Step& step : script(endTheGame(), tap("space", onTitle))) {
      steps.push_back(std::move(step));
    }
  }
  steps.push_back(act("end the program", [this](ScriptedCore&) {
    if (GetParam().bySignal) {
      ::kill(::getpid(), SIGTERM);
    } else {
      server->requestClose(xWindow);
    }
  }));
  // Never done: the program ends before it.
  steps.push_back({"wait for the end", [](ScriptedCore&, long) { return false; }});
  play(std::move(steps));
  EXPECT_EQ(core->next, core->steps.size() - 1) << "the program ended in its last step";
  EXPECT_GE(core->hiScore, reached);
  const std::uint32_t best = core->hiScore;
  exitProgram();
  EXPECT_EQ(fileBytes(HiScoreStore::fileName),
            (std::vector<std::uint8_t>{
                0, static_cast<std::uint8_t>(best), static_cast<std::uint8_t>(best >> 8),
                static_cast<std::uint8_t>(best >> 16), static_cast<std::uint8_t>(best >> 24)}));
}

INSTANTIATE_TEST_SUITE_P(Endings, SdlGameEndingTest,
                         testing::Values(EndingCase{"ClosedDuringPlay", true, false},
                                         EndingCase{"ClosedOnTheTitle", false, false},
                                         EndingCase{"SigtermDuringPlay", true, true}),
                         [](const testing::TestParamInfo<EndingCase>& info) {
                           return std::string(info.param.name);
                         });

} // namespace
