// A small Windows program on the Win32 backend alone, for the checks that
// need a screen (tests/wine/check-win32-probe drives it under Xvfb). It
// opens a window the way the game does, draws a known 480 x 640 picture on
// every tick of its 30 ms timer, samples the keyboard, saves a file, opens
// an address and reports what it saw in probe-report.txt. It marks "ready"
// once the picture is up, and ends on Escape (or, in the "session"
// scenario, only with the session). A static object writes exit-mark.dat
// from its destructor, like the game's best score.
#include "platform/platform.h"
#include "platform/virtualkey.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int clientWidth = 480;
constexpr int clientHeight = 640;
constexpr unsigned frameTimerId = 1025;
constexpr unsigned frameMilliseconds = 30;
constexpr int readyTick = 5;
constexpr int lastTick = 1000; // 30 s: the harness has long been done
constexpr int quitCode = 7;
constexpr std::uint32_t sourceCopy = 0x00CC0020; // SRCCOPY
constexpr const char* probeAddress = "https://ranking.rukato.example/probe?score=42&check=7";

// The keys whose state the probe samples on every tick.
constexpr std::array<int, 2> sampledKeys{Platform::VirtualKey::space,
                                         Platform::VirtualKey::letterA + ('X' - 'A')};

// Palette indices of the picture: a navy field, one colour in each corner
// (16 x 16), a white square in the middle.
enum Colour : std::uint8_t { field = 1, topLeft, topRight, bottomLeft, bottomRight, middle };

struct Picture {
  std::vector<std::uint8_t> info =
      std::vector<std::uint8_t>(Platform::bitmapInfoHeaderSize + 256 * 4, 0);
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(clientWidth * clientHeight, field);

  Picture() {
    const auto put32 = [this](std::size_t offset, std::uint32_t value) {
      for (int byte = 0; byte < 4; ++byte) {
        info[offset + byte] = static_cast<std::uint8_t>(value >> (8 * byte));
      }
    };
    put32(0, Platform::bitmapInfoHeaderSize);
    put32(4, clientWidth);
    put32(8, clientHeight); // bottom-up
    info[12] = 1;           // planes
    info[14] = 8;           // bits per pixel
    const std::array<std::array<std::uint8_t, 3>, 7> colours{{
        {0, 0, 0},       // unused
        {0, 0, 128},     // field
        {255, 0, 0},     // top left
        {0, 255, 0},     // top right
        {0, 0, 255},     // bottom left
        {255, 255, 0},   // bottom right
        {255, 255, 255}, // middle
    }};
    for (std::size_t index = 0; index < colours.size(); ++index) {
      info[Platform::bitmapInfoHeaderSize + 4 * index] = colours[index][2]; // blue
      info[Platform::bitmapInfoHeaderSize + 4 * index + 1] = colours[index][1];
      info[Platform::bitmapInfoHeaderSize + 4 * index + 2] = colours[index][0];
    }
    fill(0, 0, topLeft);
    fill(clientWidth - 16, 0, topRight);
    fill(0, clientHeight - 16, bottomLeft);
    fill(clientWidth - 16, clientHeight - 16, bottomRight);
    fill(clientWidth / 2 - 8, clientHeight / 2 - 8, middle);
  }

  // (x, y) counted from the top; the rows are stored bottom-up.
  void fill(int x, int y, Colour colour) {
    for (int row = y; row < y + 16; ++row) {
      for (int column = x; column < x + 16; ++column) {
        pixels[static_cast<std::size_t>((clientHeight - 1 - row) * clientWidth + column)] = colour;
      }
    }
  }
};

struct ProbeState {
  Platform::InstanceHandle instance = nullptr;
  Platform::WindowHandle window = nullptr;
  bool quitsOnEscape = true;
  int ticks = 0;
  std::set<unsigned> timerIds;
  std::vector<int> keyMessages;
  std::set<int> keysSeenDown;
  std::set<int> keysSeenDownAway; // while the harness says another window has the focus
  Picture picture;
  std::ofstream report{"probe-report.txt", std::ios::trunc};
};

ProbeState& probe() {
  static ProbeState state;
  return state;
}

// Like the game core's destructor that saves the best score: runs when the
// program ends normally, and only then.
struct ExitMark {
  ~ExitMark() {
    const std::array<std::uint8_t, 3> bytes{'b', 'y', 'e'};
    Platform::replaceFile("exit-mark.dat", bytes);
  }
} exitMark;

template <typename Value>
void reportLine(const char* key, const Value& value) {
  probe().report << key << '=' << value << '\n';
  probe().report.flush();
}

void drawPicture() {
  ProbeState& state = probe();
  Platform::DeviceContextHandle context = Platform::windowDeviceContext(state.window);
  Platform::stretchDeviceIndependentBits(context, 0, 0, clientWidth, clientHeight, 0, 0,
                                         clientWidth, clientHeight, state.picture.pixels.data(),
                                         state.picture.info.data(), Platform::colorsFromTable,
                                         sourceCopy);
  Platform::releaseDeviceContext(state.window, context);
}

void reportStartUp() {
  ProbeState& state = probe();
  const Platform::Rectangle outer = Platform::windowRectangle(state.window);
  std::ostringstream rectangle;
  rectangle << outer.left << ',' << outer.top << ',' << outer.right << ',' << outer.bottom;
  reportLine("outer", rectangle.str());
  reportLine("border", Platform::systemMetric(Platform::SystemMetric::borderWidth));
  reportLine("caption", Platform::systemMetric(Platform::SystemMetric::captionHeight));
  reportLine("bitmapBytes",
             Platform::findResource(state.instance, "bmp", Platform::ResourceType::bitmap).size());
  const std::array<std::uint8_t, 5> score{0, 0xE8, 0x03, 0, 0};
  reportLine("saved", Platform::replaceFile("probe.dat", score) ? 1 : 0);
  Platform::openAddress(state.window, probeAddress);
  std::ofstream("ready") << "ready\n";
}

void onTick(unsigned id) {
  ProbeState& state = probe();
  state.timerIds.insert(id);
  ++state.ticks;
  drawPicture();
  const bool away = std::filesystem::exists("away");
  for (const int key : sampledKeys) {
    if (Platform::isKeyDown(key)) {
      (away ? state.keysSeenDownAway : state.keysSeenDown).insert(key);
    }
  }
  if (state.ticks == readyTick) {
    reportStartUp();
  }
  if (state.ticks == lastTick && state.quitsOnEscape) {
    Platform::postQuit(99);
  }
}

void probeProcedure(Platform::WindowHandle, Platform::WindowMessage message,
                    std::uintptr_t parameter) {
  ProbeState& state = probe();
  switch (message) {
  case Platform::WindowMessage::timer:
    onTick(static_cast<unsigned>(parameter));
    break;
  case Platform::WindowMessage::keyDown:
    state.keyMessages.push_back(static_cast<int>(parameter));
    if (parameter == Platform::VirtualKey::escape && state.quitsOnEscape) {
      Platform::postQuit(quitCode);
    }
    break;
  case Platform::WindowMessage::destroy:
    Platform::postQuit(0);
    break;
  }
}

template <typename Numbers>
std::string joined(const Numbers& numbers) {
  std::ostringstream text;
  const char* separator = "";
  for (const auto number : numbers) {
    text << separator << number;
    separator = ",";
  }
  return text.str();
}

} // namespace

int Platform::applicationMain(InstanceHandle instance) {
  ProbeState& state = probe();
  const char* scenario = std::getenv("RUKATO_PROBE_SCENARIO");
  state.quitsOnEscape = scenario == nullptr || std::string(scenario) != "session";
  state.instance = instance;

  constexpr const char* className = "Rukato probe";
  registerWindowClass({className, probeProcedure, instance, "icon"});
  const int border = systemMetric(SystemMetric::borderWidth);
  const int outerWidth = clientWidth + 2 * border;
  const int outerHeight = clientHeight + 2 * systemMetric(SystemMetric::borderHeight) +
                          systemMetric(SystemMetric::captionHeight);
  state.window = createWindow(instance, className, "", 0, 0, outerWidth, outerHeight);
  if (state.window == nullptr) {
    reportLine("error", "no window");
    return 1;
  }
  setWindowTitle(state.window, "rukato probe");
  showWindow(state.window, showNormal);
  setWindowResizable(state.window, false);
  const Rectangle outer = windowRectangle(state.window);
  setWindowPosition(state.window,
                    (systemMetric(SystemMetric::fullScreenWidth) - (outer.right - outer.left)) / 2,
                    (systemMetric(SystemMetric::fullScreenHeight) - (outer.bottom - outer.top)) / 2,
                    0, 0, positionNoSize | positionNoZOrder);
  startTimer(state.window, frameTimerId, frameMilliseconds);

  const int code = runMessageLoop();
  stopTimer(state.window, frameTimerId);
  reportLine("loopCode", code);
  reportLine("timerIds", joined(state.timerIds));
  reportLine("keyMessages", joined(state.keyMessages));
  reportLine("keysSeenDown", joined(state.keysSeenDown));
  reportLine("keysSeenDownAway", joined(state.keysSeenDownAway));
  return code;
}
