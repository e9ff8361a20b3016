// The program given what it should never get: a sprite sheet that is
// missing or damaged in the ways a build could damage it, and a phase left
// in a state no phase sets. It must run on, its window blank, with no
// crash and no read outside the sheet's bytes.
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "platform/headless/headless.h"
#include "resources/embeddedresources.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

namespace VirtualKey = Morvane::VirtualKey;
constexpr long framesPlayed = 400;

// Compares the name in lower case, so that the sheet is found however the resource table spells
// it. The cast to unsigned char matters because tolower is undefined for negative values.
bool isSheet(const Resources::EmbeddedResource& resource) {
  std::string name = resource.name;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return name == "bmp" && resource.type == Platform::ResourceType::bitmap;
}

// Returns a copy, which a case can damage without touching the built-in bytes. It is empty when no
// resource is the sheet, and the size check in the test then fails.
Bytes realSheet() {
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    if (isSheet(resource)) {
      return {resource.bytes.begin(), resource.bytes.end()};
    }
  }
  return {};
}

// Overwrites four bytes, lowest first, as a DIB header stores its fields: 108 becomes 6C 00 00 00.
// The vector does not grow, so offset + 4 must not pass its end.
void put32(Bytes& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

struct SheetCase {
  const char* name;
  // Gets a copy of its own and returns what to register. An empty optional leaves the sheet
  // unregistered, while an empty Bytes registers a sheet of no length.
  std::function<std::optional<Bytes>(Bytes sheet)> damage; // nothing: no sheet at all
  friend void PrintTo(const SheetCase& c, std::ostream* out) { *out << c.name; }
};

class DamagedSheetTest : public testing::TestWithParam<SheetCase> {
protected:
  // Registers everything but the sheet, so that the test body alone decides which sheet, if any,
  // the program finds.
  void SetUp() override {
    Headless::reset();
    for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
      if (!isSheet(resource)) {
        Headless::registerResource(resource.name, resource.type, resource.bytes);
      }
    }
  }
  // Runs after a failed ASSERT too, so the installed pointer to the test's local core does not
  // stay behind for the next test.
  void TearDown() override { installProgramCore(nullptr); }
  ScratchDirectory scratch;
};

// The program starts, shows the title, starts games with Space, is steered,
// opens the ranking page and plays on, every frame a single colour: nothing
// of the broken sheet is drawn.
TEST_P(DamagedSheetTest, RunsWithABlankScreenAndNoCrash) {
  const Bytes sheet = realSheet();
  // Must hold before the damage is done: the cases index, cut and shorten the sheet without
  // looking at its size.
  ASSERT_EQ(sheet.size(), 33832u) << "the game's own sheet";
  if (const std::optional<Bytes> damaged = GetParam().damage(sheet)) {
    Headless::registerResource("BMP", Platform::ResourceType::bitmap, *damaged);
  }

  GameCore core;
  installProgramCore(&core);
  long blankFrames = 0;
  Headless::setFrameObserver([&blankFrames](const Headless::Frame& frame) {
    // Blank means that each pixel equals the first, whatever that colour is.
    const bool blank =
        std::all_of(frame.pixels.begin(), frame.pixels.end(),
                    [&frame](std::uint32_t pixel) { return pixel == frame.pixels[0]; });
    blankFrames += blank ? 1 : 0;
  });
  Headless::setTickLimit(framesPlayed);
  // H is down for one tick, which is why one opened address is expected below. Space goes down at
  // ticks 10, 60, 110 and so on, with releases between that make each a new press. Of every 80
  // ticks, left is held for the first 30, neither key from 30 to 50, and right from 51 to 79.
  Headless::setTickScript([](long tick) {
    Headless::setKeyDown(VirtualKey::h, tick == 5);
    Headless::setKeyDown(VirtualKey::space, tick % 50 == 10);
    Headless::setKeyDown(VirtualKey::left, tick % 80 < 30);
    Headless::setKeyDown(VirtualKey::right, tick % 80 > 50);
  });
  core.run(nullptr);

  // One frame for each tick shows that the program did not end early. Together with the blank
  // count, it leaves no frame in which something was drawn.
  EXPECT_EQ(Headless::shownFrameCount(), static_cast<std::size_t>(framesPlayed));
  EXPECT_EQ(blankFrames, framesPlayed);
  EXPECT_EQ(core.currentPhase, GameCore::gamePhaseIndex) << "Space started a game";
  EXPECT_EQ(Headless::openedAddresses().size(), 1u);
  EXPECT_TRUE(Headless::messageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DamagedSheetTest,
    testing::Values(SheetCase{"Missing", [](Bytes) { return std::optional<Bytes>(); }},
                    SheetCase{"Empty", [](Bytes) { return std::optional<Bytes>(Bytes{}); }},
                    SheetCase{"CutInTheHeader",
                              [](Bytes sheet) {
                                // Half of the 40 bytes of a DIB's basic header, so even its fields
                                // are incomplete.
                                return std::optional<Bytes>(
                                    Bytes(sheet.begin(), sheet.begin() + 20));
                              }},
                    SheetCase{"CutInTheColourTable",
                              [](Bytes sheet) {
                                // The header is whole, but 256 colours of four bytes would reach
                                // to byte 1064.
                                return std::optional<Bytes>(
                                    Bytes(sheet.begin(), sheet.begin() + 500));
                              }},
                    SheetCase{"LastByteMissing",
                              [](Bytes sheet) {
                                // Header and colours are intact here; only a comparison of the
                                // size with the pixels they promise can tell.
                                sheet.pop_back();
                                return std::optional<Bytes>(sheet);
                              }},
                    SheetCase{"OtherHeaderVersion",
                              [](Bytes sheet) {
                                // The first field is the header's own size. 108 announces the
                                // longer BITMAPV4HEADER, though the bytes behind it have not
                                // moved.
                                put32(sheet, 0, 108);
                                return std::optional<Bytes>(sheet);
                              }},
                    SheetCase{"Compressed",
                              [](Bytes sheet) {
                                // Offset 16 holds the compression, where 1 means 8-bit run
                                // lengths; the pixels themselves stay as they were.
                                put32(sheet, 16, 1);
                                return std::optional<Bytes>(sheet);
                              }},
                    SheetCase{"NegativeHeight",
                              [](Bytes sheet) {
                                // In a DIB a negative height means that the top row comes first.
                                // The cast stores -64 as FFFFFFC0.
                                put32(sheet, 8, static_cast<std::uint32_t>(-64));
                                return std::optional<Bytes>(sheet);
                              }},
                    SheetCase{"HugeHeight",
                              [](Bytes sheet) {
                                // The greatest signed height: even with rows of four bytes, the
                                // image size would overflow 32 bits.
                                put32(sheet, 8, 0x7FFFFFFF);
                                return std::optional<Bytes>(sheet);
                              }},
                    // Taken whole, but of a depth the blits do not draw from and
                    // whose palette no 8-bit surface takes.
                    SheetCase{"FourBitsDeep",
                              [](Bytes sheet) {
                                // Byte 14 is the low byte of the two-byte bit count.
                                sheet[14] = 4;
                                return std::optional<Bytes>(sheet);
                              }},
                    SheetCase{"SixteenBitsDeep",
                              [](Bytes sheet) {
                                sheet[14] = 16;
                                return std::optional<Bytes>(sheet);
                              }}),
    [](const testing::TestParamInfo<SheetCase>& info) { return std::string(info.param.name); });

// A phase left inactive in a state no phase sets: the error message is shown
// once in each frame that finds it, never more; the program keeps drawing
// and still ends on Escape.
TEST(InvalidPhaseStateTest, ShowsTheMessageOncePerFrameAndThePlayGoesOn) {
  ScratchDirectory scratch;
  Headless::reset();
  for (const Resources::EmbeddedResource& resource : Resources::embedded()) {
    Headless::registerResource(resource.name, resource.type, resource.bytes);
  }
  GameCore core;
  installProgramCore(&core);
  constexpr long brokenAt = 3;
  constexpr long escapeAt = 12;
  std::vector<std::size_t> boxesAfterFrame;
  // Notes the running total of message boxes after each frame, so that a frame showing two, or
  // none, stands out.
  Headless::setFrameObserver([&boxesAfterFrame](const Headless::Frame&) {
    boxesAfterFrame.push_back(Headless::messageBoxes().size());
  });
  Headless::setTickLimit(100);
  Headless::setTickScript([&core](long tick) {
    if (tick == brokenAt) {
      // Done at one tick only. Nothing in the script repairs the phase afterwards, so each later
      // frame finds it broken again.
      core.phases[core.currentPhase]->active = false;
      core.phases[core.currentPhase]->state = 1;
    }
    Headless::setKeyDown(VirtualKey::escape, tick == escapeAt);
  });
  core.run(nullptr);
  // Taken out before the checks, since a failed ASSERT_GE would leave the test at once.
  installProgramCore(nullptr);

  ASSERT_GE(boxesAfterFrame.size(), static_cast<std::size_t>(escapeAt));
  for (std::size_t frame = 0; frame < boxesAfterFrame.size(); ++frame) {
    // With brokenAt at 3, frame 2 expects 0 boxes, frame 3 expects 1 and frame 5 expects 3.
    const std::size_t expected =
        frame < static_cast<std::size_t>(brokenAt) ? 0 : frame - brokenAt + 1;
    EXPECT_EQ(boxesAfterFrame[frame], expected) << "frame " << frame;
  }
  // The tick limit of 100 only stops a run that ignores Escape; reaching it fails here.
  EXPECT_LT(boxesAfterFrame.size(), 100u) << "Escape ended the program";
  for (const Headless::MessageBoxRecord& box : Headless::messageBoxes()) {
    EXPECT_EQ(box.text, "invalid phasestate");
    EXPECT_EQ(box.caption, "Error");
  }
}

} // namespace
