// The framework's one picture type: a device-independent bitmap held in one
// owned block (information header, colour table, bottom-up pixel rows).
#pragma once

#include "framework/rowband.h"
#include "platform/platform.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Morvane {

// Ternary raster-operation codes, the seam's. The software blits carry out
// these five (on a surface, blackness fills with index 0 and whiteness with
// index 1); the device-context blits hand any code on.
namespace RasterOperation {
inline constexpr std::uint32_t sourceCopy = Platform::ropSourceCopy;
inline constexpr std::uint32_t sourceAnd = Platform::ropSourceAnd;
inline constexpr std::uint32_t sourcePaint = Platform::ropSourcePaint;
inline constexpr std::uint32_t blackness = Platform::ropBlackness;
inline constexpr std::uint32_t whiteness = Platform::ropWhiteness;
} // namespace RasterOperation

class DIBitmap {
public:
  DIBitmap() = default;
  DIBitmap(const DIBitmap&) = delete;
  DIBitmap& operator=(const DIBitmap&) = delete;
  virtual ~DIBitmap();

  // Depths 1, 4, 8 (with the default colour table), 24 and 32. Sizes of 0
  // or less, other depths and more pixel bytes than an int counts leave the
  // surface empty.
  virtual void create(int width, int height, int bitCount);
  virtual void copyFrom(const DIBitmap* source);
  virtual void copyPalette(const DIBitmap* source);
  virtual void release();

  // The blits; this surface is the source of every one of them. The software
  // blits act on 8-bit sources only and are clipped to the destination (then
  // to the source and the mask, so nothing is read outside them); BLACKNESS
  // and WHITENESS fill this surface, clipped to it as well.
  virtual void drawToDC(Platform::DeviceContextHandle dc, int xDest, int yDest, int width,
                        int height, int xSrc, int ySrc, std::uint32_t rop) const;
  virtual void blit(DIBitmap* dest, int xDest, int yDest, int width, int height, int xSrc, int ySrc,
                    std::uint32_t rop);
  virtual void drawMaskedToDC(Platform::DeviceContextHandle dc, int xDest, int yDest, int width,
                              int height, int xSrc, int ySrc, const DIBitmap* mask) const;
  virtual void blitMasked(DIBitmap* dest, int xDest, int yDest, int width, int height, int xSrc,
                          int ySrc, const DIBitmap* mask) const;
  // Copies every pixel but those of index 0, which leave the destination as
  // it is: blitMasked with the mask a GraphicLayer makes, without its reads.
  virtual void blitTransparent(DIBitmap* dest, int xDest, int yDest, int width, int height,
                               int xSrc, int ySrc) const;
  virtual void stretchToDC(Platform::DeviceContextHandle dc, int xDest, int yDest, int destWidth,
                           int destHeight, int xSrc, int ySrc, int srcWidth, int srcHeight,
                           std::uint32_t rop) const;
  virtual void stretchBlit(DIBitmap* dest, int xDest, int yDest, int destWidth, int destHeight,
                           int xSrc, int ySrc, int srcWidth, int srcHeight, std::uint32_t rop);

  virtual void createHandle(Platform::DeviceContextHandle dc);
  // A path that cannot be opened changes nothing; one that is no regular
  // file (a directory, a FIFO, a device) is rejected like a damaged file.
  virtual void loadFile(const char* path);
  virtual void saveFile(const char* path) const;
  virtual void loadResource(Platform::InstanceHandle instance, const char* name);

  // setPixel and getPixel address 8-bit surfaces, the others 24- and 32-bit
  // ones. Other depths and places outside the surface: nothing, and 0.
  virtual void setPixel(int x, int y, int index);
  virtual void setPixelChannels(int x, int y, int first, int second, int third);
  virtual void setPixelColor(int x, int y, int color);
  virtual int getPixelColor(int x, int y) const;
  virtual int getPixel(int x, int y) const;

  // Takes the first `bufferSize` bytes of `buffer` as a BMP file or a packed
  // DIB. A block shorter than its headers declare, or not an uncompressed,
  // bottom-up image of 1, 4, 8, 24 or 32 bits, is rejected: the surface is
  // left empty.
  virtual void attachBuffer(bool hasFileHeader);

  // The bands of rows written since the last call, top first, each with the
  // columns written on its rows, for a caller that shows only what may have
  // changed: every row whole after create(), a load or a new colour table.
  // A fill that would leave a row as it is (the whole row filled with the
  // value it was last filled with, nothing drawn on it since) is skipped and
  // writes nothing, and one that would leave part of it so writes only the
  // columns drawn since; so a frame that is cleared and drawn again names
  // only what was drawn in it or in the frame before.
  const std::vector<RowBand>& takeWrittenRows();
  // Code that writes `pixels` itself names the rows it wrote, counted from
  // the top; the surface cannot see such writes. Inline, since some blits
  // call it.
  void noteRowsWritten(int top, int count) {
    const auto rows = static_cast<std::int64_t>(rowStates.size());
    const std::int64_t first = std::clamp<std::int64_t>(top, 0, rows);
    const std::int64_t end = std::clamp<std::int64_t>(std::int64_t{top} + count, first, rows);
    std::fill(rowStates.begin() + first, rowStates.begin() + end, rowWrittenBit | noFill);
    std::fill(writtenLefts.begin() + first, writtenLefts.begin() + end, 0);
    std::fill(writtenRights.begin() + first, writtenRights.begin() + end, toRowEnd);
  }

  // Read from the header; 0 for an empty surface.
  int width() const;
  int height() const;
  int bitCount() const;
  bool empty() const { return buffer == nullptr; }
  Platform::BitmapInfoHeader readHeader() const;

  // The block and the views into it. Null and 0 for an empty surface.
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t bufferSize = 0;
  std::uint8_t* header = nullptr; // the information header
  std::uint8_t* info = nullptr;   // the same address: header, then colour table
  std::uint8_t* pixels = nullptr;
  Platform::BitmapHandle handle = nullptr;
  int stride = 0;
  int imageSize = 0;

private:
  // A row's state: whether it was written since the last takeWrittenRows(),
  // the value the last fill of the whole row left there, and the columns
  // drawn over it since, [drawnLeft, drawnRight), none when left >= right.
  // A fill of the row with the same value writes only those columns: the
  // others hold the value still. Code that writes the pixels itself leaves
  // the fill unknown (noFill), and the next fill writes the whole row. The
  // three are kept in arrays of their own, which a blit updates over its
  // rows in a few vector instructions; none drawn is the widest empty span,
  // so that a blit widens it by min and max alone. The columns written since
  // the last takeWrittenRows() are those drawn and those the fills and the
  // code writing pixels itself wrote, [writtenLeft, writtenRight) with the
  // same empty span; a blit notes only the columns drawn.
  static constexpr std::uint16_t rowWrittenBit = 0x8000;
  static constexpr std::uint16_t noFill = 0x100;
  static constexpr std::uint16_t fillBits = 0x1FF;
  static constexpr std::int32_t noneDrawnLeft = std::numeric_limits<std::int32_t>::max();
  static constexpr std::int32_t noneDrawnRight = std::numeric_limits<std::int32_t>::min();
  static constexpr std::int32_t toRowEnd = std::numeric_limits<std::int32_t>::max();

  // A blit's rectangle, clipped to this surface, was written: its rows are
  // named, and the columns drawn over each widen to take it in.
  void noteAreaWritten(std::int64_t top, std::int64_t count, std::int64_t left, std::int64_t right);

  // Every row written, none known to be filled: after the pixels were
  // replaced as a whole.
  void forgetRows();
  void fill(const DIBitmap* dest, std::int64_t xDest, std::int64_t yDest, std::int64_t width,
            std::int64_t height, std::uint8_t value);

  // Top row first.
  std::vector<std::uint16_t> rowStates;
  std::vector<std::int32_t> drawnLefts;
  std::vector<std::int32_t> drawnRights;
  std::vector<std::int32_t> writtenLefts;
  std::vector<std::int32_t> writtenRights;
  std::vector<RowBand> writtenBands;
};

} // namespace Morvane
