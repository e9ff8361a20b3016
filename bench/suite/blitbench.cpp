// The software blits of one frame, each against SDL's blitter doing the same
// drawing and against moving the same bytes with memcpy or memset: a masked
// sprite, a glyph and a line of text, the clear of the back buffer after a
// frame drawn all over it, and the 2x stretch of the sprite strip at
// start-up. Every SDL figure is checked to draw the same pixels as ours
// before it is measured.
#include "bench/suite/benchmarks.h"
#include "bench/suite/gamescene.h"
#include "bench/suite/ratioreport.h"
#include "bench/suite/sdlsurface.h"
#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "framework/point.h"
#include "framework/spritelayer.h"
#include "game/gamecore.h"
#include "game/screen.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

namespace {

constexpr int placeCount = 256;
constexpr const char* section = "Blits";

using Morvane::DIBitmap;
using Morvane::Point;
namespace Rop = Morvane::RasterOperation;

struct Place {
  int x;
  int y;
};

// Where a series of blits lands: fully inside the screen, or with part of
// the picture off the left or the right edge.
std::vector<Place> placesFor(int width, int height, bool clipped) {
  std::mt19937 numbers(sceneSeed);
  std::uniform_int_distribution<int> column(0, Screen::width - width);
  std::uniform_int_distribution<int> row(0, Screen::height - height);
  std::vector<Place> places;
  const int overhang = width * 3 / 8;
  for (int i = 0; i < placeCount; ++i) {
    const int x = !clipped     ? column(numbers)
                  : i % 2 == 0 ? -overhang
                               : Screen::width - width + overhang;
    places.push_back({x, row(numbers)});
  }
  return places;
}

// The part of a width x height picture at `place` that lies on the screen.
struct Visible {
  int destX, destY, srcX, srcY, width, height;
};

Visible visiblePart(Place place, Point cell, int width, int height) {
  const int left = std::max(0, -place.x);
  const int top = std::max(0, -place.y);
  const int right = std::min(width, Screen::width - place.x);
  const int bottom = std::min(height, Screen::height - place.y);
  return {place.x + left, place.y + top, cell.x + left, cell.y + top, right - left, bottom - top};
}

// A surface of the screen's size with the sheet's palette, as the back
// buffer is.
std::unique_ptr<DIBitmap> screenSurface() {
  auto surface = std::make_unique<DIBitmap>();
  surface->create(Screen::width, Screen::height, 8);
  surface->copyPalette(sharedGame().backBuffer.get());
  return surface;
}

// The memcpy reference: the visible rows of the picture copied into a
// screen-sized block of bytes.
class ByteScreen {
public:
  ByteScreen() : bytes(static_cast<std::size_t>(Screen::width) * Screen::height) {}

  void copy(const DIBitmap& picture, const Visible& part) {
    std::uint8_t* target = bytes.data() + part.destY * Screen::width + part.destX;
    // Our pictures are stored bottom-up.
    const std::uint8_t* source = picture.pixels +
                                 std::ptrdiff_t{picture.height() - 1 - part.srcY} * picture.stride +
                                 part.srcX;
    for (int i = 0; i < part.height; ++i) {
      std::memcpy(target, source, static_cast<std::size_t>(part.width));
      target += Screen::width;
      source -= picture.stride;
    }
  }

  std::uint8_t* data() { return bytes.data(); }

private:
  std::vector<std::uint8_t> bytes;
};

// An INDEX8 copy of a picture with index 0 as its colour key, per pixel or
// run-length encoded.
Surface keyedCopy(const DIBitmap& picture, bool runLengths) {
  Surface surface = indexedCopy(picture);
  SDL_SetColorKey(surface.get(), SDL_TRUE, 0);
  SDL_SetSurfaceRLE(surface.get(), runLengths ? 1 : 0);
  return surface;
}

// One picture of a sheet on a surface of its own, keyed and run-length
// encoded, as an SDL program keeps each sprite.
Surface spriteSurface(const DIBitmap& sheet, Point cell, int width, int height) {
  Surface whole = indexedCopy(sheet);
  Surface sprite = blankSurface(width, height, SDL_PIXELFORMAT_INDEX8);
  SDL_SetPaletteColors(sprite->format->palette, whole->format->palette->colors, 0,
                       whole->format->palette->ncolors);
  for (int y = 0; y < height; ++y) {
    std::memcpy(static_cast<std::uint8_t*>(sprite->pixels) + y * sprite->pitch,
                static_cast<const std::uint8_t*>(whole->pixels) + (cell.y + y) * whole->pitch +
                    cell.x,
                static_cast<std::size_t>(width));
  }
  SDL_SetColorKey(sprite.get(), SDL_TRUE, 0);
  SDL_SetSurfaceRLE(sprite.get(), 1);
  return sprite;
}

void sdlBlit(SDL_Surface* source, Point cell, int width, int height, SDL_Surface* target,
             Place place) {
  SDL_Rect from{cell.x, cell.y, width, height};
  SDL_Rect to{place.x, place.y, 0, 0};
  SDL_BlitSurface(source, &from, target, &to);
}

// ---- The body of every blit benchmark ---------------------------------------

// One blit an iteration, at the places one after the other and round again.
template <typename Target, typename Draw>
void drawRound(benchmark::State& state, const std::vector<Place>& places, Target& target,
               const Draw& draw) {
  std::size_t next = 0;
  for (auto _ : state) {
    draw(target, places[next++ % places.size()]);
    benchmark::ClobberMemory();
  }
}

// Blits through SDL at every place, into an SDL copy of a screen that ours
// has drawn the same blits into: the pixels must match.
template <typename SdlDraw, typename OurDraw>
bool drawsAsOurs(const std::vector<Place>& places, const SdlDraw& sdlDraw, const OurDraw& ourDraw) {
  std::unique_ptr<DIBitmap> ourScreen = screenSurface();
  Surface sdlScreen = indexedCopy(*ourScreen);
  for (const Place place : places) {
    ourDraw(*ourScreen, place);
    sdlDraw(sdlScreen.get(), place);
  }
  return samePixels(*sdlScreen, *ourScreen);
}

// How the SDL program keeps its pictures: keyed on the whole sheet, per
// pixel or run-length encoded, or each picture on a run-length encoded
// surface of its own.
enum class SdlKeeping { sheet, sheetRunLengths, spriteRunLengths };

// A kind of blit is measured three ways, each a drawing made when its
// benchmark runs and called with a target and a place: ours() on a
// DIBitmap, sdl(keeping) on an SDL_Surface* (holding the SDL pictures it
// draws), and copied() on a ByteScreen; places() says where they land.

template <typename Kind>
void ourBlits(benchmark::State& state, const Kind& kind) {
  std::unique_ptr<DIBitmap> screen = screenSurface();
  drawRound(state, kind.places(), *screen, kind.ours());
}

template <typename Kind>
void sdlBlits(benchmark::State& state, const Kind& kind, SdlKeeping keeping) {
  const std::vector<Place> places = kind.places();
  const auto draw = kind.sdl(keeping);
  if (!drawsAsOurs(places, draw, kind.ours())) {
    state.SkipWithError("SDL draws other pixels than ours");
    return;
  }
  Surface screen = indexedCopy(*screenSurface());
  SDL_Surface* target = screen.get();
  drawRound(state, places, target, draw);
}

template <typename Kind>
void copiedBlits(benchmark::State& state, const Kind& kind) {
  ByteScreen screen;
  drawRound(state, kind.places(), screen, kind.copied());
}

const std::string perPixel = "SDL colour key";
const std::string sheetRunLength = "SDL colour key, RLE on the whole sheet";
const std::string ownRunLength = "SDL colour key, RLE on a surface per sprite";
const std::vector<std::pair<std::string, SdlKeeping>> keepings = {
    {perPixel, SdlKeeping::sheet},
    {sheetRunLength, SdlKeeping::sheetRunLengths},
    {ownRunLength, SdlKeeping::spriteRunLengths},
};

template <typename Function>
void add(const std::string& name, Function function) {
  measure(name, function)->Unit(benchmark::kNanosecond);
}

// The benchmarks of a kind of blit: ours, SDL's ways and memcpy, under
// "group/contender".
template <typename Kind>
void addBlits(const std::string& group, const Kind& kind) {
  add(group + "/" + ours, [kind](benchmark::State& state) { ourBlits(state, kind); });
  for (const auto& [name, keeping] : keepings) {
    add(group + "/" + name,
        [kind, keeping](benchmark::State& state) { sdlBlits(state, kind, keeping); });
  }
  add(group + "/memcpy", [kind](benchmark::State& state) { copiedBlits(state, kind); });
}

// ---- Sprites ---------------------------------------------------------------

struct SpriteCase {
  std::string group;
  int width;
  int height;
  Point cell;
  bool clipped;
};

class SpriteBlit {
public:
  explicit SpriteBlit(SpriteCase sprite) : sprite(std::move(sprite)) {}

  std::vector<Place> places() const {
    return placesFor(sprite.width, sprite.height, sprite.clipped);
  }

  // As the sprite layer draws a sprite.
  auto ours() const {
    return [this](DIBitmap& screen, Place place) {
      const Morvane::SpriteLayer& layer = *sharedGame().spriteLayer;
      layer.image->blitTransparent(&screen, place.x, place.y, sprite.width, sprite.height,
                                   sprite.cell.x, sprite.cell.y);
    };
  }

  auto sdl(SdlKeeping keeping) const {
    const DIBitmap& image = *sharedGame().spriteLayer->image;
    const bool own = keeping == SdlKeeping::spriteRunLengths;
    Surface sheet = own ? spriteSurface(image, sprite.cell, sprite.width, sprite.height)
                        : keyedCopy(image, keeping == SdlKeeping::sheetRunLengths);
    const Point cell = own ? Point{0, 0} : sprite.cell;
    return [this, sheet = std::move(sheet), cell](SDL_Surface* target, Place place) {
      sdlBlit(sheet.get(), cell, sprite.width, sprite.height, target, place);
    };
  }

  auto copied() const {
    const DIBitmap& image = *sharedGame().spriteLayer->image;
    return [this, &image](ByteScreen& screen, Place place) {
      screen.copy(image, visiblePart(place, sprite.cell, sprite.width, sprite.height));
    };
  }

private:
  SpriteCase sprite;
};

// ---- Text ------------------------------------------------------------------

constexpr int glyphSize = 16;
constexpr char glyphCode = 'A';
// A full line: 30 glyphs fill the 480 pixels of the screen's width.
constexpr const char* textLine = "SCORE:1234560  HISCORE:9876540";
constexpr int lineLength = 30;

Point glyphCell(char code) {
  const int glyph = code - 32;
  const int perRow = sharedGame().fontLayer->image->width() / glyphSize;
  return {glyphSize * (glyph % perRow), glyphSize * (glyph / perRow)};
}

// The font as the SDL program keeps it: the whole sheet, or a surface for
// each glyph.
class SdlFont {
public:
  SdlFont(SdlKeeping keeping) : keeping(keeping) {
    const DIBitmap& image = *sharedGame().fontLayer->image;
    if (keeping != SdlKeeping::spriteRunLengths) {
      sheet = keyedCopy(image, keeping == SdlKeeping::sheetRunLengths);
      return;
    }
    for (const char code : std::string(textLine) + glyphCode) {
      if (!glyphs.count(code)) {
        glyphs[code] = spriteSurface(image, glyphCell(code), glyphSize, glyphSize);
      }
    }
  }

  void draw(char code, SDL_Surface* target, Place place) const {
    if (keeping == SdlKeeping::spriteRunLengths) {
      sdlBlit(glyphs.at(code).get(), {0, 0}, glyphSize, glyphSize, target, place);
    } else {
      sdlBlit(sheet.get(), glyphCell(code), glyphSize, glyphSize, target, place);
    }
  }

private:
  SdlKeeping keeping;
  Surface sheet;
  std::map<char, Surface> glyphs;
};

struct GlyphBlit {
  std::vector<Place> places() const { return placesFor(glyphSize, glyphSize, false); }

  // As the font layer draws a glyph.
  auto ours() const {
    return [](DIBitmap& screen, Place place) {
      const Morvane::FontLayer& font = *sharedGame().fontLayer;
      const Point cell = glyphCell(glyphCode);
      font.image->blitTransparent(&screen, place.x, place.y, glyphSize, glyphSize, cell.x, cell.y);
    };
  }

  auto sdl(SdlKeeping keeping) const {
    return [font = SdlFont(keeping)](SDL_Surface* target, Place place) {
      font.draw(glyphCode, target, place);
    };
  }

  auto copied() const {
    const DIBitmap& image = *sharedGame().fontLayer->image;
    return [&image](ByteScreen& screen, Place place) {
      screen.copy(image, visiblePart(place, glyphCell(glyphCode), glyphSize, glyphSize));
    };
  }
};

// A whole line of text at each place, the places the rows on which the
// lines are written one after the other.
struct LineBlit {
  std::vector<Place> places() const {
    std::vector<Place> starts;
    for (int y = 0; y + glyphSize <= Screen::height; y += glyphSize) {
      starts.push_back({0, y});
    }
    return starts;
  }

  auto ours() const {
    return [](DIBitmap& screen, Place start) {
      sharedGame().fontLayer->drawText(&screen, start.x, start.y, textLine);
    };
  }

  auto sdl(SdlKeeping keeping) const {
    return [font = SdlFont(keeping)](SDL_Surface* target, Place start) {
      for (int i = 0; i < lineLength; ++i) {
        font.draw(textLine[i], target, {start.x + glyphSize * i, start.y});
      }
    };
  }

  auto copied() const {
    const DIBitmap& image = *sharedGame().fontLayer->image;
    return [&image](ByteScreen& screen, Place start) {
      for (int i = 0; i < lineLength; ++i) {
        screen.copy(image, visiblePart({start.x + glyphSize * i, start.y}, glyphCell(textLine[i]),
                                       glyphSize, glyphSize));
      }
    };
  }
};

// ---- Clearing the back buffer ----------------------------------------------

// Each clear follows a frame drawn over the whole screen, untimed, as the
// game's clear follows the frame before: the back buffer clears again only
// what was drawn since it was last cleared, so a clear of a clear buffer
// would time nothing. The title screen is that frame for every contender.
template <typename Draw, typename Clear>
void clearAfterDrawing(benchmark::State& state, const Draw& draw, const Clear& clear) {
  for (auto _ : state) {
    draw();
    benchmark::ClobberMemory();
    const auto start = std::chrono::steady_clock::now();
    clear();
    benchmark::ClobberMemory();
    state.SetIterationTime(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

std::unique_ptr<DIBitmap> titleFrame() {
  GameCore& core = sharedGame();
  showTitle(core);
  auto frame = std::make_unique<DIBitmap>();
  copyBackBuffer(core, *frame);
  return frame;
}

void ourClear(benchmark::State& state) {
  const std::unique_ptr<DIBitmap> frame = titleFrame();
  std::unique_ptr<DIBitmap> screen = screenSurface();
  clearAfterDrawing(
      state,
      [&] {
        frame->blit(screen.get(), 0, 0, Screen::width, Screen::height, 0, 0, Rop::sourceCopy);
      },
      [&] { screen->blit(nullptr, 0, 0, Screen::width, Screen::height, 0, 0, Rop::blackness); });
}

void setClear(benchmark::State& state) {
  ByteScreen frame;
  frame.copy(*titleFrame(), {0, 0, 0, 0, Screen::width, Screen::height});
  ByteScreen screen;
  const std::size_t size = static_cast<std::size_t>(Screen::width) * Screen::height;
  clearAfterDrawing(
      state, [&] { std::memcpy(screen.data(), frame.data(), size); },
      [&] { std::memset(screen.data(), 0, size); });
}

void sdlClear(benchmark::State& state) {
  Surface frame = indexedCopy(*titleFrame());
  Surface screen = indexedCopy(*screenSurface());
  clearAfterDrawing(
      state, [&] { SDL_BlitSurface(frame.get(), nullptr, screen.get(), nullptr); },
      [&] { SDL_FillRect(screen.get(), nullptr, 0); });
}

// ---- The 2x stretch of the sprite strip --------------------------------------

constexpr int sheetWidth = 512;
constexpr int stripHeight = 16;

struct StretchSurfaces {
  DIBitmap sheet;
  DIBitmap spriteImage;

  StretchSurfaces() {
    // The shared game has the program's resources registered.
    sharedGame();
    sheet.loadResource(nullptr, "bmp");
    spriteImage.create(2 * sheetWidth, 2 * stripHeight, 8);
    spriteImage.copyPalette(&sheet);
  }

  void stretch() {
    sheet.stretchBlit(&spriteImage, 0, 0, 2 * sheetWidth, 2 * stripHeight, 0, 0, sheetWidth,
                      stripHeight, Rop::sourceCopy);
  }
};

void ourStretch(benchmark::State& state) {
  StretchSurfaces surfaces;
  for (auto _ : state) {
    surfaces.stretch();
    benchmark::ClobberMemory();
  }
}

void sdlStretch(benchmark::State& state) {
  StretchSurfaces surfaces;
  Surface sheet = indexedCopy(surfaces.sheet);
  Surface spriteImage = indexedCopy(surfaces.spriteImage);
  SDL_Rect from{0, 0, sheetWidth, stripHeight};
  SDL_Rect to{0, 0, 2 * sheetWidth, 2 * stripHeight};
  SDL_SoftStretch(sheet.get(), &from, spriteImage.get(), &to);
  surfaces.stretch();
  if (!samePixels(*spriteImage, surfaces.spriteImage)) {
    state.SkipWithError("SDL stretches to other pixels than ours");
    return;
  }
  for (auto _ : state) {
    from = {0, 0, sheetWidth, stripHeight};
    to = {0, 0, 2 * sheetWidth, 2 * stripHeight};
    SDL_SoftStretch(sheet.get(), &from, spriteImage.get(), &to);
    benchmark::ClobberMemory();
  }
}

void copiedStretch(benchmark::State& state) {
  const std::size_t size = 4 * sheetWidth * stripHeight;
  std::vector<std::uint8_t> source(size, 1);
  std::vector<std::uint8_t> target(size);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), size);
    benchmark::ClobberMemory();
  }
}

} // namespace

void registerBlitBenchmarks() {
  const std::vector<SpriteCase> sprites = {
      {"sprite 32x32 inside", 32, 32, {0, 0}, false},
      {"sprite 32x32 clipped", 32, 32, {0, 0}, true},
      {"sprite 16x32 inside", 16, 32, {672, 0}, false},
      {"sprite 16x32 clipped", 16, 32, {672, 0}, true},
  };
  for (const SpriteCase& sprite : sprites) {
    addBlits(sprite.group, SpriteBlit(sprite));
    plan().compare(section, {sprite.group, perPixel, RatioKind::speedUp, 2.0});
    plan().compare(section, {sprite.group, ownRunLength, RatioKind::speedUp, 1.5});
    plan().compare(section, {sprite.group, sheetRunLength, RatioKind::speedUp, std::nullopt});
    plan().compare(section, {sprite.group, "memcpy", RatioKind::overLimit, std::nullopt});
  }

  const std::string glyph = "glyph 16x16";
  const std::string line = "line of 30 glyphs";
  addBlits(glyph, GlyphBlit{});
  addBlits(line, LineBlit{});
  for (const std::string& group : {glyph, line}) {
    for (const auto& keeping : keepings) {
      plan().compare(section, {group, keeping.first, RatioKind::speedUp, std::nullopt});
    }
    plan().compare(section, {group, "memcpy", RatioKind::overLimit, std::nullopt});
  }

  const std::string clear = "clear 480x640 after a whole frame";
  const std::vector<std::pair<std::string, void (*)(benchmark::State&)>> clears = {
      {ours, ourClear}, {"SDL_FillRect", sdlClear}, {"memset", setClear}};
  for (const auto& [contender, function] : clears) {
    measure(clear + "/" + contender, function)->UseManualTime()->Unit(benchmark::kNanosecond);
  }
  plan().compare(section, {clear, "SDL_FillRect", RatioKind::speedUp, std::nullopt});
  plan().compare(section, {clear, "memset", RatioKind::overLimit, std::nullopt});

  const std::string stretch = "2x stretch of the sprite strip";
  add(stretch + "/" + ours, ourStretch);
  add(stretch + "/SDL_SoftStretch", sdlStretch);
  add(stretch + "/memcpy", copiedStretch);
  plan().compare(section, {stretch, "SDL_SoftStretch", RatioKind::speedUp, std::nullopt});
  plan().compare(section, {stretch, "memcpy", RatioKind::overLimit, std::nullopt});
}

} // namespace Bench
