/*
 * Turns a replay script into lists of timed events and plays them onto the headless backend.
 * parse() takes each line as a frame range, a command and its arguments, and gives up the whole
 * script at the first bad line. applyBefore() then works out a frame's input from those lists
 * alone and remembers nothing between calls, so the lists stay as parsed.
 */
#include "tools/replay/inputscript.h"

#include "platform/headless/headless.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>
#include <string_view>

namespace Replay {

namespace {

struct NamedKey {
  std::string_view name;
  int virtualKey;
};

constexpr NamedKey namedKeys[] = {
    {"space", Platform::VirtualKey::space},  {"escape", Platform::VirtualKey::escape},
    {"left", Platform::VirtualKey::left},    {"up", Platform::VirtualKey::up},
    {"right", Platform::VirtualKey::right},  {"down", Platform::VirtualKey::down},
    {"return", Platform::VirtualKey::enter},
};

// Succeeds only when the number fills the whole text: "12a" is refused, and so is a value too
// large for Number. The size test keeps a bare "0x" out of the hexadecimal branch; as a decimal it
// stops at the x and fails.
template <typename Number>
bool parseNumber(std::string_view text, Number& value) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return failure == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Splits at the first dash: "10-25" gives 10 and 25, "40" gives 40 twice. "-5" fails because the
// part before its dash is empty, and "25-10" fails the order check.
bool parseRange(std::string_view text, FrameRange& range) {
  const std::size_t dash = text.find('-');
  if (dash == std::string_view::npos) {
    if (!parseNumber(text, range.first)) {
      return false;
    }
    range.last = range.first;
  } else if (!parseNumber(text.substr(0, dash), range.first) ||
             !parseNumber(text.substr(dash + 1), range.last)) {
    return false;
  }
  return range.first >= 0 && range.last >= range.first;
}

// The order of the tests decides what a short word means. A single digit is taken as the key with
// that digit, so "5" is digit0 + 5, while "0x5" and "05" are the key code 5. Letters count from
// letterA in either case: "c" and "C" are letterA + 2. Numeric codes must lie in 1 to 255.
bool parseKey(std::string_view text, int& virtualKey) {
  for (const NamedKey& key : namedKeys) {
    if (text == key.name) {
      virtualKey = key.virtualKey;
      return true;
    }
  }
  if (text.size() == 1 && std::isalpha(static_cast<unsigned char>(text[0]))) {
    virtualKey =
        Platform::VirtualKey::letterA + (std::toupper(static_cast<unsigned char>(text[0])) - 'A');
    return true;
  }
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return parseNumber(text, virtualKey) && virtualKey > 0 && virtualKey < 256;
  }
  if (text.size() == 1 && std::isdigit(static_cast<unsigned char>(text[0]))) {
    virtualKey = Platform::VirtualKey::digit0 + (text[0] - '0');
    return true;
  }
  return parseNumber(text, virtualKey) && virtualKey > 0 && virtualKey < 256;
}

bool parseJoystick(std::istringstream& words, Platform::JoystickPosition& position) {
  // Controls the line leaves out stay at rest: "joy x=0" keeps y in the middle with no button
  // down.
  position = {InputScript::axisMiddle, InputScript::axisMiddle, 0};
  std::string word;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos) {
      return false;
    }
    const std::string_view name = std::string_view(word).substr(0, equals);
    const std::string_view value = std::string_view(word).substr(equals + 1);
    unsigned* field = name == "x"         ? &position.x
                      : name == "y"       ? &position.y
                      : name == "buttons" ? &position.buttons
                                          : nullptr;
    if (field == nullptr || !parseNumber(value, *field)) {
      return false;
    }
    // Only the axes have an upper limit here; buttons may use the full width of the unsigned
    // field.
    if (field != &position.buttons && *field > InputScript::axisMaximum) {
      return false;
    }
  }
  return true;
}

} // namespace

std::optional<InputScript> InputScript::parse(const std::string& text, std::string& error) {
  InputScript script;
  std::istringstream lines(text);
  std::string line;
  int lineNumber = 0;
  while (std::getline(lines, line)) {
    ++lineNumber;
    // Without a '#', find() returns npos and substr() keeps the whole line. A line left blank is
    // skipped below but still counted, so messages name the right line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string rangeText;
    if (!(words >> rangeText)) {
      continue;
    }
    const auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNumber) + ": " + why + ": " + line;
      return std::nullopt;
    };
    FrameRange range;
    if (!parseRange(rangeText, range)) {
      return fail("expected a frame or a range of frames like 10-25");
    }
    std::string command;
    words >> command;
    std::string argument;
    if (command == "key") {
      KeyEvent event{range, 0};
      if (!(words >> argument) || !parseKey(argument, event.virtualKey)) {
        return fail("expected a key code or name after 'key'");
      }
      script.keyEvents.push_back(event);
    } else if (command == "joy") {
      JoystickEvent event{range, {}};
      if (!parseJoystick(words, event.position)) {
        return fail("expected x=N y=N buttons=N after 'joy' (axes 0 to 65535)");
      }
      script.joystickEvents.push_back(event);
      // parseJoystick() has already read the line to its end, so the check for surplus words below
      // has nothing to do.
      continue;
    } else if (command == "focus") {
      if (!(words >> argument) || argument != "off") {
        return fail("expected 'focus off'");
      }
      script.focusLost.push_back(range);
    } else if (command == "close") {
      if (range.last != range.first) {
        return fail("'close' takes a single frame");
      }
      script.closeFrames.push_back(range.first);
    } else {
      return fail("unknown command '" + command + "' (key, joy, focus or close)");
    }
    if (words >> argument) {
      return fail("unexpected '" + argument + "'");
    }
  }
  return script;
}

void InputScript::applyBefore(long frame, Platform::WindowHandle mainWindow) const {
  const bool focused =
      std::none_of(focusLost.begin(), focusLost.end(),
                   [frame](const FrameRange& range) { return range.contains(frame); });
  Headless::setFocus(focused);

  // A key named by several events is down when any of them holds it; the
  // ups are applied before the downs so that none of them cancels another.
  std::vector<int> down;
  for (const KeyEvent& event : keyEvents) {
    if (event.frames.contains(frame)) {
      down.push_back(event.virtualKey);
    }
  }
  for (const KeyEvent& event : keyEvents) {
    // Only keys the script names are released; the state of other keys is left alone. With "10-20
    // key left" and "15-30 key left", frame 25 still holds the key through the second event.
    if (std::find(down.begin(), down.end(), event.virtualKey) == down.end()) {
      Headless::setKeyDown(event.virtualKey, false);
    }
  }
  for (const int virtualKey : down) {
    Headless::setKeyDown(virtualKey, true);
  }

  if (usesJoystick()) {
    Platform::JoystickPosition position{axisMiddle, axisMiddle, 0};
    for (const JoystickEvent& event : joystickEvents) {
      if (event.frames.contains(frame)) {
        // When joystick ranges overlap, the event latest in the script wins as a whole; positions
        // are not merged.
        position = event.position;
      }
    }
    Headless::setJoystickPosition(position);
  }

  if (std::find(closeFrames.begin(), closeFrames.end(), frame) != closeFrames.end() &&
      mainWindow != nullptr) {
    Headless::closeWindow(mainWindow);
  }
}

} // namespace Replay
