/*
 * Turns the title's key presses into a ranking request or the end of the phase. start() builds the
 * input and its three buttons, which update() reads after one poll per frame. The outcome is left
 * in state, with active cleared. The layout of the title lines is checked while compiling.
 */
#include "game/openphase.h"

#include "framework/fontlayer.h"
#include "framework/input.h"
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/screen.h"

namespace {

constexpr unsigned firstJoystick = 0;

// Every line stands centred for 16-pixel glyphs on the 480-pixel screen.
constexpr bool centred(const OpenPhase::TitleLine& line) {
  // Counted by hand so that it can run at compile time. "RuKaTo" has 6 letters, so x must be (480
  // - 96) / 2 = 192.
  int length = 0;
  while (line.text[length] != '\0') {
    ++length;
  }
  return line.x == (Screen::width - 16 * length) / 2;
}
static_assert(centred(OpenPhase::titleLines[0]) && centred(OpenPhase::titleLines[1]) &&
              centred(OpenPhase::titleLines[2]) && centred(OpenPhase::titleLines[3]));

} // namespace

OpenPhase::OpenPhase(GameCore* core) : Morvane::Phase(core) {}

OpenPhase::~OpenPhase() = default;

void OpenPhase::start() {
  Morvane::Phase::start();
  input.reset();
  input = std::make_unique<Morvane::Input>();
  using Morvane::Input;
  // Passing -1 asks for a new button; the next two calls pass its number to add Z and the pad to
  // it.
  startButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::space, firstJoystick);
  input->bind(startButton, Input::deviceKeyboard, Morvane::VirtualKey::z, firstJoystick);
  input->bind(startButton, Input::deviceJoystick, Input::joyButton1, firstJoystick);
  quitButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::escape, firstJoystick);
  rankingButton = input->bind(-1, Input::deviceKeyboard, Morvane::VirtualKey::h, firstJoystick);
  input->poll(1);
}

void OpenPhase::update() {
  // A pad plugged in since the start serves from now on.
  input->bindPluggedJoystick();
  input->poll(1);
  if (pressedThisFrame(rankingButton)) {
    static_cast<GameCore*>(core)->submitRanking();
  }
  if (pressedThisFrame(startButton)) {
    state = stateNextPhase;
    active = false;
  }
  // Tested after start, so Escape wins when both are pressed in the same frame.
  if (pressedThisFrame(quitButton)) {
    state = stateQuit;
    active = false;
  }
}

void OpenPhase::draw(Morvane::DIBitmap* target) {
  const Morvane::FontLayer& font = *core->fontLayer;
  for (const TitleLine& line : titleLines) {
    font.drawText(target, line.x, line.y, line.text);
  }
}

bool OpenPhase::pressedThisFrame(int button) const {
  return Morvane::pressedThisFrame(input->records[button]);
}
