// The program in a browser. Beneath the seam runs the same emulation of the
// Windows calls that the tests and the replay tool use; the browser gives
// it its clock (one timer message per deadline of an animation-frame
// schedule), its keys, focus and gamepad, shows its frames on the canvas,
// and takes its addresses, message boxes and saves.
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "platform/web/browser.h"
#include "resources/embeddedresources.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bitset>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The best score lives in this directory, kept in the browser's storage.
// Emscripten's fsync writes the directory back to the browser's storage and
// waits until it is there, so every save is kept as soon as it returns.
constexpr const char* storageDirectory = "/rukato";

// The Windows virtual-key codes of the keys the game reads, by the
// KeyboardEvent.code of the key that stands for each.
struct KeyBinding {
  const char* code;
  int virtualKey;
};
constexpr KeyBinding keyBindings[] = {
    {"ArrowLeft", 0x25}, {"ArrowUp", 0x26}, {"ArrowRight", 0x27}, {"ArrowDown", 0x28},
    {"Space", 0x20},     {"KeyZ", 0x5A},    {"KeyH", 0x48},       {"Escape", 0x1B},
};

// The joystick the game sees: both axes from 0 to 65535, the middle at rest.
constexpr unsigned axisMaximum = 65535;

unsigned axisPosition(double value) {
  const double clamped = std::fmin(1.0, std::fmax(-1.0, value));
  return static_cast<unsigned>(std::lround((clamped + 1.0) / 2.0 * axisMaximum));
}

// A key pressed and released between two frames would never be seen down
// by the game, which polls: its release waits for the next frame.
void applyInput() {
  static std::optional<WebBrowser::InputEvent> heldOver;
  std::bitset<256> pressedNow;
  for (;;) {
    std::optional<WebBrowser::InputEvent> event =
        heldOver ? heldOver : WebBrowser::nextInputEvent();
    heldOver.reset();
    if (!event) {
      break;
    }
    switch (event->kind) {
    case WebBrowser::InputEvent::Kind::keyDown:
      pressedNow.set(static_cast<std::size_t>(event->virtualKey));
      Headless::setKeyDown(event->virtualKey, true);
      break;
    case WebBrowser::InputEvent::Kind::keyUp:
      if (pressedNow.test(static_cast<std::size_t>(event->virtualKey))) {
        heldOver = event;
        break;
      }
      Headless::setKeyDown(event->virtualKey, false);
      break;
    case WebBrowser::InputEvent::Kind::focusGained:
    case WebBrowser::InputEvent::Kind::focusLost:
      Headless::setFocus(event->kind == WebBrowser::InputEvent::Kind::focusGained);
      break;
    }
    if (heldOver) {
      break;
    }
  }
  // Without a gamepad the stick rests in the middle with no button down, so
  // that one plugged in later is read at once.
  const WebBrowser::Gamepad pad = WebBrowser::readGamepad().value_or(WebBrowser::Gamepad{});
  Headless::setJoystickPosition({axisPosition(pad.x), axisPosition(pad.y), pad.buttons});
}

std::vector<std::uint8_t> picture;
std::size_t addressesOpened = 0;
std::size_t messagesShown = 0;

void showFrame(const Headless::Frame& frame) {
  picture.resize(frame.pixels.size() * 4);
  std::uint8_t* out = picture.data();
  for (const std::uint32_t rgb : frame.pixels) {
    *out++ = static_cast<std::uint8_t>(rgb >> 16);
    *out++ = static_cast<std::uint8_t>(rgb >> 8);
    *out++ = static_cast<std::uint8_t>(rgb);
    *out++ = 0xFF;
  }
  WebBrowser::showPicture(picture.data(), frame.width, frame.height);
  // Nothing reads the record of blits, which would grow without end.
  Headless::clearDrawCalls();

  const std::vector<std::string>& addresses = Headless::openedAddresses();
  for (; addressesOpened < addresses.size(); ++addressesOpened) {
    WebBrowser::openAddress(addresses[addressesOpened].c_str());
  }
  const std::vector<Headless::MessageBoxRecord>& messages = Headless::messageBoxes();
  for (; messagesShown < messages.size(); ++messagesShown) {
    WebBrowser::showMessageBox(messages[messagesShown].text.c_str(),
                               messages[messagesShown].caption.c_str());
  }
}

void start() {
  for (const KeyBinding& binding : keyBindings) {
    WebBrowser::mapKey(binding.code, binding.virtualKey);
  }
  ::mkdir(storageDirectory, 0755);
  WebBrowser::mountStorage(storageDirectory);
  if (::chdir(storageDirectory) != 0) {
    std::abort();
  }

  Headless::reset();
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    Headless::registerResource(resource.name, resource.type, resource.bytes);
  }
  Headless::setClockSeconds(WebBrowser::clockSeconds());
  Headless::attachJoystick({0, axisMaximum, 0, axisMaximum});
  Headless::setTickLimit(LONG_MAX);
  // Each tick waits in the browser for as long as the game's timer asks
  // (the virtual clock moved on by one interval of it).
  Headless::setTickScript([](long) {
    static std::uint64_t previousTick = 0;
    const std::uint64_t now = Headless::virtualMilliseconds();
    WebBrowser::waitForFrame(static_cast<int>(now - previousTick));
    previousTick = now;
    applyInput();
  });
  Headless::setFrameObserver(showFrame);
}

} // namespace

// The C library's exit handlers, static destructors among them.
extern "C" void __funcs_on_exit();

int main() {
  start();
  const int code = Platform::applicationMain(nullptr);
  // The game core is destroyed at exit and saves. Its save waits for the
  // browser's storage, which only code running under main can do, so the
  // exit handlers run here. The page stays: it shows the end of the game.
  __funcs_on_exit();
  WebBrowser::showEnded();
  return code;
}
