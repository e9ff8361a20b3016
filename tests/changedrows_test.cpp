// Showing only the rows that changed: after every frame the shown pixels are
// those a conversion of the whole frame gives, and only the rows that
// differ are converted and handed over.
#include "platform/frames/changedrows.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <utility>
#include <vector>

using PlatformFrames::ChangedBand;
using PlatformFrames::ChangedRows;

namespace {

constexpr int width = 37; // not a multiple of the conversion's blocks
constexpr int height = 40;
// Its top byte is not zero, while TestFrame::color gives 24-bit values, so no converted pixel can
// be mistaken for an untouched one.
constexpr std::uint32_t untouched = 0xDEADBEEF;

// An 8-bit frame kept bottom-up, as a DIB keeps it, with a colour table.
struct TestFrame {
  // These members hide the constants of the same name. The methods go by the members, so a test
  // can change a frame's size, as the "resized" case does.
  int width = ::width;
  int height = ::height;
  std::vector<std::uint8_t> bottomUp;
  std::vector<std::uint8_t> table;

  // width and height are declared before the vectors and so are set before they size them. Rows
  // have no padding here: the stride is the width.
  TestFrame() : bottomUp(static_cast<std::size_t>(width) * height, 0), table(4 * 256) {
    for (int i = 0; i < 256; ++i) {
      // No two indices share a colour, since the low byte 3 * i modulo 256 differs for all 256 of
      // them. What exceeds 24 bits is dropped by setColor: 255 gives 0x0100FD.
      setColor(i, static_cast<std::uint32_t>(i) * 0x010203);
    }
  }
  void setColor(int index, std::uint32_t rgb) {
    table[4 * index] = static_cast<std::uint8_t>(rgb);
    table[4 * index + 1] = static_cast<std::uint8_t>(rgb >> 8);
    table[4 * index + 2] = static_cast<std::uint8_t>(rgb >> 16);
  }
  // Gives a reference, for drawing as well as reading, with y counted from the top.
  std::uint8_t& at(int x, int y) { return bottomUp[(height - 1 - y) * width + x]; }
  // Works out the expected pixel straight from the table, apart from the conversion under test.
  std::uint32_t color(int x, int y) {
    const std::uint8_t* entry = table.data() + 4 * at(x, y);
    return std::uint32_t{entry[2]} << 16 | std::uint32_t{entry[1]} << 8 | entry[0];
  }
  PlatformFrames::IndexedRows rows() {
    // Starts at the top row, the last in memory (byte 39 * 37 = 1443), and steps backwards by a
    // negative stride. The pointers lead into this frame's vectors, so the view must be taken anew
    // after bottomUp is resized.
    return {width, height, bottomUp.data() + (height - 1) * width, -width, table.data(), 256};
  }
};

// The shown pixels.
struct Screen {
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(width * height, untouched);
  PlatformFrames::PixelRows target() { return {pixels.data(), width}; }
  // After this, a pixel that is not `untouched` was written by a later conversion.
  void poison() { std::fill(pixels.begin(), pixels.end(), untouched); }
};

// As a frame is shown: the changes taken in, their spans converted from the
// frame kept; the bands to hand over returned.
std::vector<ChangedBand> show(ChangedRows& changed, TestFrame& frame,
                              PlatformFrames::PixelRows target) {
  // update has to come first: it takes the frame in, and kept() and spans() are read for its
  // outcome. Only the spans are written, so the target must still hold the previous frame for the
  // picture to be whole.
  const std::vector<ChangedBand> bands = changed.update(frame.rows());
  PlatformFrames::convertSpans(changed.kept(), changed.spans(), 1, target);
  return bands;
}

// A failed ASSERT leaves only this function. A caller that should stop as well has to wrap the
// call in ASSERT_NO_FATAL_FAILURE.
void expectShowsWhole(TestFrame& frame, const Screen& screen) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      ASSERT_EQ(screen.pixels[y * width + x], frame.color(x, y)) << "at " << x << ", " << y;
    }
  }
}

using Bands = std::vector<std::array<int, 4>>; // top, bottom, left, right

// Arrays can be compared and printed by googletest in one go. Bottom and right are exclusive: the
// single pixel (3, 5) makes {5, 6, 3, 4}.
Bands asBands(const std::vector<ChangedBand>& bands) {
  Bands result;
  for (const ChangedBand& band : bands) {
    result.push_back({band.top, band.bottom, band.left, band.right});
  }
  return result;
}

TEST(ChangedRows, TheFirstFrameConvertsEveryRowAndAnIdenticalOneNothing) {
  TestFrame frame;
  frame.at(3, 7) = 200;
  Screen screen;
  ChangedRows changed;
  // A new ChangedRows has nothing to compare with, so all rows count as changed, even though
  // nearly all pixels are 0.
  EXPECT_EQ(asBands(show(changed, frame, screen.target())), (Bands{{0, height, 0, width}}));
  expectShowsWhole(frame, screen);

  // Poisoning shows that the second round writes nothing at all; without it, writing the same
  // colours again would go unnoticed.
  screen.poison();
  EXPECT_TRUE(show(changed, frame, screen.target()).empty());
  for (const std::uint32_t pixel : screen.pixels) {
    ASSERT_EQ(pixel, untouched);
  }
}

struct BandCase {
  const char* name;
  std::vector<std::pair<int, int>> changedPixels; // x, y
  Bands bands;
};

class ChangedRowsBands : public testing::TestWithParam<BandCase> {};

TEST_P(ChangedRowsBands, ConvertsOnlyTheChangedSpansAndBridgesShortGaps) {
  TestFrame frame;
  Screen screen;
  ChangedRows changed;
  // Takes the blank frame in first, so that the next update finds just the pixels set below. The
  // poisoning must follow it, or this full conversion would overwrite it.
  show(changed, frame, screen.target());
  screen.poison();
  std::map<int, std::pair<int, int>> spans; // row: first and last changed column
  for (const auto& [x, y] : GetParam().changedPixels) {
    frame.at(x, y) = 9;
    // try_emplace leaves a row's existing entry alone, and the next line widens it. Columns 9 and
    // 11 end as the span 9 to 11, so the unchanged column 10 is expected to be converted too.
    auto [span, added] = spans.try_emplace(y, x, x);
    span->second = {std::min(span->second.first, x), std::max(span->second.second, x)};
  }
  EXPECT_EQ(asBands(show(changed, frame, screen.target())), GetParam().bands);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto span = spans.find(y);
      // Conversion goes by the row's own span, not by the band. In "adjacentRowsWiden" the band
      // covers columns 4 to 30, yet in row 6 only column 4 may be written.
      const bool written =
          span != spans.end() && span->second.first <= x && x <= span->second.second;
      const std::uint32_t expected = written ? frame.color(x, y) : untouched;
      ASSERT_EQ(screen.pixels[y * width + x], expected) << "at " << x << ", " << y;
    }
  }
}

// The two "RowsApart" cases mark the limit for joining bands: rows 5 and 14 have eight unchanged
// rows between them and become one band, rows 5 and 15 have nine and stay two.
INSTANTIATE_TEST_SUITE_P(
    Pixels, ChangedRowsBands,
    testing::Values(BandCase{"one", {{3, 5}}, {{5, 6, 3, 4}}},
                    BandCase{"firstAndLastColumn", {{0, 5}, {width - 1, 5}}, {{5, 6, 0, width}}},
                    BandCase{"insideOneWord", {{9, 5}, {11, 5}}, {{5, 6, 9, 12}}},
                    BandCase{"adjacentRowsWiden", {{20, 5}, {4, 6}, {30, 7}}, {{5, 8, 4, 31}}},
                    BandCase{"eightRowsApartBridged", {{2, 5}, {33, 14}}, {{5, 15, 2, 34}}},
                    BandCase{"nineRowsApart", {{2, 5}, {33, 15}}, {{5, 6, 2, 3}, {15, 16, 33, 34}}},
                    BandCase{"firstAndLastRow",
                             {{36, 0}, {0, height - 1}},
                             {{0, 1, 36, 37}, {height - 1, height, 0, 1}}}),
    [](const testing::TestParamInfo<BandCase>& info) { return info.param.name; });

struct RepaintCase {
  const char* name;
  // A plain function pointer, which lambdas without captures convert to. It gets both objects
  // because a cause may lie in the frame or in the ChangedRows.
  void (*change)(TestFrame& frame, ChangedRows& changed);
};

class ChangedRowsRepaint : public testing::TestWithParam<RepaintCase> {};

TEST_P(ChangedRowsRepaint, ConvertsEveryRowAgain) {
  TestFrame frame;
  Screen screen;
  ChangedRows changed;
  show(changed, frame, screen.target());
  GetParam().change(frame, changed);
  Screen repainted;
  // The frame may have become smaller: "resized" leaves 37 * 20 = 740 pixels. All of them start
  // untouched, so a row not converted again is found.
  repainted.pixels.resize(static_cast<std::size_t>(frame.width) * frame.height, untouched);
  PlatformFrames::PixelRows target{repainted.pixels.data(), frame.width};
  EXPECT_EQ(asBands(show(changed, frame, target)), (Bands{{0, frame.height, 0, width}}));
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      ASSERT_EQ(repainted.pixels[y * frame.width + x], frame.color(x, y));
    }
  }
}

// In these frames all pixels have index 0. A change to entry 255, which no pixel uses, must still
// repaint everything, so a differing table is reason enough without looking at the pixels.
INSTANTIATE_TEST_SUITE_P(
    Causes, ChangedRowsRepaint,
    testing::Values(
        RepaintCase{"invalidated", [](TestFrame&, ChangedRows& changed) { changed.invalidate(); }},
        RepaintCase{"unusedColorChanged",
                    [](TestFrame& frame, ChangedRows&) { frame.setColor(255, 0x123456); }},
        RepaintCase{"backgroundColorChanged",
                    [](TestFrame& frame, ChangedRows&) { frame.setColor(0, 0x00FF00); }},
        RepaintCase{"resized",
                    [](TestFrame& frame, ChangedRows&) {
                      // Height and buffer must shrink together, because rows() finds the top row
                      // from the height.
                      frame.height = height / 2;
                      frame.bottomUp.resize(static_cast<std::size_t>(width) * frame.height);
                    }}),
    [](const testing::TestParamInfo<RepaintCase>& info) { return info.param.name; });

// Frames of sprites moving over a background, some rows changing and some
// not, as a game draws them: the shown pixels always equal the whole frame,
// and the bands hold every pixel that changed.
TEST(ChangedRows, ASequenceOfFramesShowsEachFrameWhole) {
  // The engine's output is fixed by the standard and used without a distribution, so the same
  // frames come up with every library.
  std::mt19937 numbers(7);
  TestFrame frame;
  Screen screen;
  ChangedRows changed;
  for (int step = 0; step < 200; ++step) {
    // A full copy with its own pixels, needed below to tell which ones this step changed.
    TestFrame before = frame;
    // From none to three blocks, so some frames are the same as the one before.
    const int blocks = static_cast<int>(numbers() % 4);
    for (int block = 0; block < blocks; ++block) {
      const int top = static_cast<int>(numbers() % height);
      const int left = static_cast<int>(numbers() % width);
      // May equal the index already there; then the block changes nothing, and no band is asked
      // for.
      const auto index = static_cast<std::uint8_t>(numbers());
      for (int y = top; y < std::min(height, top + 5); ++y) {
        for (int x = left; x < std::min(width, left + 6); ++x) {
          frame.at(x, y) = index;
        }
      }
    }
    // The screen is not poisoned between steps: a change that was missed leaves an old colour
    // behind, which the comparison with the whole frame finds.
    const std::vector<ChangedBand> bands = show(changed, frame, screen.target());
    ASSERT_NO_FATAL_FAILURE(expectShowsWhole(frame, screen)) << "frame " << step;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const bool inBand = std::any_of(bands.begin(), bands.end(), [&](const ChangedBand& band) {
          return band.top <= y && y < band.bottom && band.left <= x && x < band.right;
        });
        // One direction only: a changed pixel must be in a band, while a band may also hold
        // unchanged ones. In step 0 `before` was never shown, so it is left out.
        ASSERT_TRUE(step == 0 || inBand || before.at(x, y) == frame.at(x, y))
            << "frame " << step << " at " << x << ", " << y;
      }
    }
    // Showing the same frame again must find nothing, which proves that the update above kept all
    // of it.
    EXPECT_TRUE(show(changed, frame, screen.target()).empty()) << "frame " << step;
  }
}

// At a scale each pixel of a span is a square of pixels, and nothing
// outside the spans' squares is written.
TEST(ChangedRows, ConvertsSpansEnlarged) {
  constexpr int scale = 3;
  TestFrame frame;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Neighbours differ by 7 across and by 1 down, so a pixel enlarged from the wrong place has
      // the wrong colour.
      frame.at(x, y) = static_cast<std::uint8_t>(x * 7 + y);
    }
  }
  // Row, left, and an exclusive right: part of a row, a full row, and the last column alone. At
  // scale 3 the last one covers columns 108 to 110 of rows 27 to 29.
  const std::vector<PlatformFrames::RowSpan> spans = {{4, 5, 30}, {5, 0, 37}, {9, 36, 37}};
  std::vector<std::uint32_t> shown(width * scale * height * scale, untouched);
  PlatformFrames::convertSpans(frame.rows(), spans, scale, {shown.data(), width * scale});
  for (int y = 0; y < height * scale; ++y) {
    for (int x = 0; x < width * scale; ++x) {
      // Dividing by the scale leads from an enlarged pixel back to its source: columns 15 to 89 of
      // rows 12 to 14 belong to the first span.
      const bool inSpan = std::any_of(spans.begin(), spans.end(), [&](const auto& span) {
        return span.row == y / scale && span.left <= x / scale && x / scale < span.right;
      });
      const std::uint32_t expected = inSpan ? frame.color(x / scale, y / scale) : untouched;
      ASSERT_EQ(shown[y * width * scale + x], expected) << "at " << x << ", " << y;
    }
  }
}

// A band taken in alone compares and keeps only its own rows and columns;
// what lies outside it keeps what was shown there, even where the frame
// differs.
TEST(ChangedRows, ABandChangesOnlyItsOwnRowsAndColumns) {
  TestFrame frame;
  Screen screen;
  ChangedRows changed;
  show(changed, frame, screen.target());
  frame.at(2, 3) = 9;   // above the band
  frame.at(2, 13) = 12; // beside it
  frame.at(5, 12) = 10; // inside
  frame.at(30, 14) = 11;
  // Rows 10 to 19 and columns 4 to 32. The changes in rows 12 and 14 lie inside and join over row
  // 13 into {12, 15, 5, 31}.
  const PlatformFrames::IndexedBand band{frame.rows(), 10, 20, 4, 33};
  ASSERT_TRUE(changed.takes(band));
  EXPECT_EQ(asBands(changed.update(band)), (Bands{{12, 15, 5, 31}}));
  PlatformFrames::convertSpans(changed.kept(), changed.spans(), 1, screen.target());
  EXPECT_EQ(screen.pixels[12 * width + 5], frame.color(5, 12));
  // The kept copy must still hold the old 0 at both places. Had it taken the new values in, the
  // next full update would see no difference there and the screen would stay stale.
  EXPECT_EQ(changed.kept().topRow[3 * width + 2], 0) << "row 3 was not shown";
  EXPECT_EQ(changed.kept().topRow[13 * width + 2], 0) << "column 2 was not shown";
  // The full update now finds just the two pixels left out. Rows 3 and 13 have nine unchanged rows
  // between them, so they stay separate bands.
  EXPECT_EQ(asBands(changed.update(frame.rows())), (Bands{{3, 4, 2, 3}, {13, 14, 2, 3}}));
}

TEST(ChangedRows, ABandIsRefusedWhereWhatLiesOutsideItIsNotKnown) {
  TestFrame frame;
  ChangedRows changed;
  const PlatformFrames::IndexedBand row{frame.rows(), 5, 6, 0, width};
  // With nothing kept, a band is taken only if it covers the whole picture. This one lacks the
  // last row, the next lacks column 0, and the third leaves nothing out.
  EXPECT_FALSE(changed.takes({frame.rows(), 0, height - 1, 0, width})) << "nothing kept yet";
  EXPECT_FALSE(changed.takes({frame.rows(), 0, height, 1, width})) << "nothing kept yet";
  EXPECT_TRUE(changed.takes({frame.rows(), 0, height, 0, width}));
  changed.update(frame.rows());
  EXPECT_TRUE(changed.takes(row));
  // `row` points at the frame's own table, which is changed in place, so the band built earlier
  // already carries the new colour.
  frame.setColor(4, 0x00FF00);
  EXPECT_FALSE(changed.takes(row)) << "other colours";
  // Takes the new colours in first, so the refusal that follows is owed to invalidate() alone.
  changed.update(frame.rows());
  changed.invalidate();
  EXPECT_FALSE(changed.takes(row)) << "invalidated";
  EXPECT_TRUE(changed.update(row).empty()) << "a band refused takes nothing in";
}

// The blits of a rectangle of a client-sized 8-bit picture into the same
// place, and those that are something else.
TEST(IndexedBand, RecognisesARectangleCopiedInPlace) {
  std::vector<std::uint8_t> info(Platform::bitmapInfoHeaderSize + 4 * 256, 0);
  // Rewrites the one info block that all the blits point to, so each call changes the header for
  // the blits made earlier as well.
  const auto header = [&info](int pictureWidth, int pictureHeight, int bits) {
    std::fill(info.begin(), info.begin() + Platform::bitmapInfoHeaderSize, 0);
    const std::int32_t fields[3] = {Platform::bitmapInfoHeaderSize, pictureWidth, pictureHeight};
    std::memcpy(info.data(), fields, sizeof fields);
    info[12] = 1;
    info[14] = static_cast<std::uint8_t>(bits);
    return info.data();
  };
  // Rows of 37 bytes are padded to 40, so the stride differs from the width.
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(40) * height);
  // Source and destination share x and size, so ySrc alone decides whether rows stay in place. It
  // counts from the bottom: 3 rows at row 10 need 40 - 10 - 3 = 27, that is height - 13.
  const auto blit = [&](int yDest, int rows, int ySrc, int xDest = 0, int columns = width) {
    return PlatformFrames::DibBlit{xDest,
                                   yDest,
                                   columns,
                                   rows,
                                   xDest,
                                   ySrc,
                                   columns,
                                   rows,
                                   pixels.data(),
                                   header(width, height, 8),
                                   0,
                                   Platform::ropSourceCopy};
  };
  struct Case {
    const char* name;
    PlatformFrames::DibBlit blit;
    std::optional<std::array<int, 4>> place; // top, bottom, left, right
  };
  using Place = std::optional<std::array<int, 4>>;
  std::vector<Case> cases;
  cases.push_back({"the whole picture", blit(0, height, 0), Place{{0, height, 0, width}}});
  cases.push_back({"the top rows", blit(0, 4, height - 4), Place{{0, 4, 0, width}}});
  cases.push_back({"rows in the middle", blit(10, 3, height - 13), Place{{10, 13, 0, width}}});
  // One row off: source y 28 shows picture rows 9 to 11 at rows 10 to 12.
  cases.push_back({"rows moved", blit(10, 3, height - 12), std::nullopt});
  // Here ySrc does match the place, so the refusal comes from the last row alone, which would be
  // row 40 of a picture ending at 39.
  cases.push_back({"beyond the bottom", blit(height - 2, 3, -1), std::nullopt});
  cases.push_back(
      {"columns in the middle", blit(10, 3, height - 13, 5, 20), Place{{10, 13, 5, 25}}});
  cases.push_back(
      {"the last column", blit(0, height, 0, width - 1, 1), Place{{0, height, width - 1, width}}});
  PlatformFrames::DibBlit moved = blit(0, height, 0, 5, 20);
  moved.xSrc = 6;
  cases.push_back({"columns moved", moved, std::nullopt});
  // Eight columns from column 30 end at 38, one past the width of 37.
  cases.push_back({"beyond the right", blit(0, height, 0, 30, width - 29), std::nullopt});
  cases.push_back({"left of the picture", blit(0, height, 0, -1, 5), std::nullopt});
  PlatformFrames::DibBlit stretched = blit(0, height, 0);
  stretched.destHeight = 2 * height;
  cases.push_back({"stretched", stretched, std::nullopt});
  PlatformFrames::DibBlit widened = blit(0, height, 0, 5, 20);
  widened.destWidth = 21;
  cases.push_back({"widened", widened, std::nullopt});
  PlatformFrames::DibBlit painted = blit(0, height, 0);
  painted.rop = Platform::ropSourcePaint;
  cases.push_back({"painted", painted, std::nullopt});
  for (const Case& tried : cases) {
    const std::optional<PlatformFrames::IndexedBand> band =
        PlatformFrames::indexedBand(width, height, tried.blit);
    // Must stop the test on a mismatch, since tried.place is dereferenced below whenever a band
    // came back.
    ASSERT_EQ(band.has_value(), tried.place.has_value()) << tried.name;
    if (band) {
      EXPECT_EQ((std::array<int, 4>{band->top, band->bottom, band->left, band->right}),
                *tried.place)
          << tried.name;
      // The band refers to the whole picture: topRow is the picture's top row at byte 39 * 40 =
      // 1560, even for a band that starts at row 10.
      EXPECT_EQ(band->picture.topRow, pixels.data() + (height - 1) * 40) << tried.name;
    }
  }
  PlatformFrames::DibBlit trueColour = blit(0, height, 0);
  // Has to come after the loop, because it turns the shared header to 32 bits for all the cases.
  // The blit() call in the last check sets it back to 8.
  trueColour.info = header(width, height, 32);
  EXPECT_FALSE(PlatformFrames::indexedBand(width, height, trueColour)) << "32 bits";
  EXPECT_FALSE(PlatformFrames::indexedBand(width, height + 1, blit(0, height, 0)))
      << "a picture of another size than the client area";
}

} // namespace
