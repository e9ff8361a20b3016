// One frame composed the way the game composes it (sprites, then text, then
// particles, into a 480 by 640 back buffer), compared with a stored picture.
// RUKATO_UPDATE_REFERENCES=1 rewrites the stored picture instead.

#include "framework/dibitmap.h"
#include "framework/fontlayer.h"
#include "framework/smashentry.h"
#include "framework/smashlayer.h"
#include "framework/sprite.h"
#include "framework/spritelayer.h"
#include "framework/spritelist.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Morvane::DIBitmap;
using Morvane::Point;
using Morvane::Sprite;

// The build supplies RUKATO_SOURCE_DIR, so the comparison and the rewrite use the same file
// whatever directory the test runs in.
const std::string referencePath = std::string(RUKATO_SOURCE_DIR) + "/tests/reference/scene.bmp";

// 32 cells of 32 by 32: a disc with a ring and a bar, each cell its own
// colours, transparent around the disc.
std::unique_ptr<DIBitmap> makeSpriteImage() {
  auto image = std::make_unique<DIBitmap>();
  image->create(1024, 32, 8);
  for (int cell = 0; cell < 32; ++cell) {
    // Both colours stay within 4 to 251, so neither can be the transparent 0 or the bar's 255.
    // Cell 7 gets fill 4 + 259 % 248 = 15 and ring 4 + 757 % 248 = 17.
    const int fill = 4 + (cell * 37) % 248;
    const int ring = 4 + (cell * 91 + 120) % 248;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        // Doubling puts the centre between pixels 15 and 16 without fractions: x 0 to 31 gives -31
        // to 31. The limits 28 and 20 below are therefore radii of 14 and 10 pixels.
        const int dx = 2 * x - 31;
        const int dy = 2 * y - 31;
        const int distance = dx * dx + dy * dy; // in half pixels, squared
        int value = 0;
        if (distance <= 28 * 28) {
          value = distance > 20 * 20 ? ring : fill;
        }
        if (value != 0 && y >= 14 && y <= 17 && x > 6 && x < 26) {
          value = 255;
        }
        image->setPixel(32 * cell + x, y, value);
      }
    }
  }
  return image;
}

// 96 glyphs of 16 by 16: a blocky pattern of the code's bits in white with a
// grey shadow, index 0 around them.
std::unique_ptr<DIBitmap> makeFontImage() {
  auto image = std::make_unique<DIBitmap>();
  image->create(512, 48, 8);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 512; ++x) {
      image->setPixel(x, y, 0);
    }
  }
  // Glyph 0, the space, is skipped and stays blank.
  for (int glyph = 1; glyph < 96; ++glyph) {
    const int code = glyph + 32;
    const int left = 16 * (glyph % 32);
    const int top = 16 * (glyph / 32);
    for (int bit = 0; bit < 9; ++bit) {
      // The unsigned product wraps, and its bits 7 to 15 choose which of the nine blocks are set.
      // Block 4, the centre, is drawn regardless, so no glyph from 1 on is empty.
      const bool set = ((code * 2654435761U) >> (bit + 7)) & 1U;
      if (!set && bit != 4) {
        continue;
      }
      // Blocks form a 3 by 3 grid of 4-pixel squares; bit 5 starts at (10, 6) in its cell. The
      // last block ends at 13 and its shadow at 14, inside the 16-pixel cell.
      const int blockX = left + 2 + 4 * (bit % 3);
      const int blockY = top + 2 + 4 * (bit / 3);
      // The shadow goes first so that the white block covers all but its right and bottom edges.
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          image->setPixel(blockX + x + 1, blockY + y + 1, 146);
        }
      }
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          image->setPixel(blockX + x, blockY + y, 255);
        }
      }
    }
  }
  return image;
}

std::unique_ptr<Sprite> makeSprite(int cell, int x, int y) {
  auto sprite = std::make_unique<Sprite>();
  // The second frame is the next cell, wrapping from 31 to 0 to stay inside the image.
  sprite->frames = {Point{32 * cell, 0}, Point{32 * ((cell + 1) % 32), 0}};
  sprite->x = x;
  sprite->y = y;
  sprite->width = 32;
  sprite->height = 32;
  sprite->alive = true;
  sprite->visible = true;
  return sprite;
}

std::unique_ptr<DIBitmap> composeScene() {
  auto spriteImage = makeSpriteImage();
  auto fontImage = makeFontImage();
  auto backBuffer = std::make_unique<DIBitmap>();
  backBuffer->create(480, 640, 8);
  // Start from a cleared surface, since the comparison also covers pixels that no layer draws.
  backBuffer->blit(nullptr, 0, 0, 480, 640, 0, 0, Morvane::RasterOperation::blackness);

  Morvane::SpriteLayer spriteLayer;
  spriteLayer.setSource(spriteImage.get());
  spriteLayer.appendList();
  spriteLayer.appendList();
  // This vector owns the sprites while the layer is given raw pointers. Growing it moves only the
  // unique_ptrs, so those pointers stay valid until after the draw.
  std::vector<std::unique_ptr<Sprite>> sprites;
  // Stars behind everything, in list 0.
  for (int star = 0; star < 12; ++star) {
    // Star 4 uses cell 21 at (144, 428). Star 3 lands at x 453, so its last 5 columns fall beyond
    // the right edge.
    sprites.push_back(makeSprite(20 + star % 3, (star * 151) % 460, 40 + (star * 97) % 560));
    spriteLayer.addSprite(0, sprites.back().get());
  }
  // Actors in list 1: a crowd that overlaps, one cut by each edge, one on
  // its second frame, one hidden and one finished.
  const Point places[] = {{200, 300}, {220, 310}, {240, 320}, {-10, 100}, {462, 630}, {100, -20}};
  for (int actor = 0; actor < 6; ++actor) {
    sprites.push_back(makeSprite(actor, places[actor].x, places[actor].y));
    spriteLayer.addSprite(1, sprites.back().get());
  }
  // The 12 stars take indices 0 to 11, so 13 is the actor at (220, 310), now showing cell 2.
  // Changing the number of stars shifts this index.
  sprites[13]->currentFrame = 1;
  sprites.push_back(makeSprite(9, 300, 500));
  sprites.back()->visible = false;
  spriteLayer.addSprite(1, sprites.back().get());
  sprites.push_back(makeSprite(10, 300, 540));
  sprites.back()->alive = false;
  spriteLayer.addSprite(1, sprites.back().get());

  spriteLayer.draw(backBuffer.get());

  Morvane::FontLayer fontLayer;
  fontLayer.setSource(fontImage.get());
  fontLayer.drawText(backBuffer.get(), 0, 0, "SCORE:120");
  fontLayer.drawText(backBuffer.get(), 0, 16, "HISCORE:4500");
  fontLayer.drawText(backBuffer.get(), 168, 304, "Game Over\nPress [Z]");
  // A 16-pixel glyph starting at x 470 crosses the right edge at 480, which brings clipped text
  // into the picture.
  fontLayer.drawText(backBuffer.get(), 470, 620, "~~");

  Morvane::SmashLayer smashLayer;
  smashLayer.setSource(spriteImage.get());
  smashLayer.clearLists();
  smashLayer.appendList();
  smashLayer.gravity = 1.0;
  const std::unique_ptr<Sprite> victim = makeSprite(7, 300, 200);
  smashLayer.smash(victim.get(), 4, 4);
  // Fixed starting velocities instead of drawn ones keep the picture the
  // same on every C library.
  int piece = 0;
  Morvane::forEachEntry(*smashLayer.lists[0], [&piece](Morvane::SpriteListEntry& entry) {
    auto* particle = static_cast<Morvane::SmashEntry*>(entry.sprite);
    // The product wraps and its top 16 bits supply both velocities: vx from -4 to 3, vy from -6 to
    // 1. Piece 1 gives 40503, hence vx 3 and vy 0. The casts to int come before the subtraction,
    // which would otherwise wrap for small values.
    const unsigned scrambled = (static_cast<unsigned>(piece) * 2654435761U) >> 16;
    particle->vx = static_cast<int>(scrambled % 8) - 4;
    particle->vy = static_cast<int>((scrambled / 8) % 8) - 6;
    ++piece;
  });
  // The velocities must be set before these updates, which move the pieces on before the single
  // draw.
  for (int frame = 0; frame < 6; ++frame) {
    smashLayer.update();
  }
  smashLayer.draw(backBuffer.get());
  return backBuffer;
}

// The first difference between two surfaces, or empty when they agree.
std::string firstDifference(const DIBitmap& actual, const DIBitmap& expected) {
  // Equal sizes are established first because the pixel loop below uses the same coordinates on
  // both surfaces.
  if (actual.width() != expected.width() || actual.height() != expected.height() ||
      actual.bitCount() != expected.bitCount()) {
    return "size or depth differs: " + std::to_string(actual.width()) + " x " +
           std::to_string(actual.height()) + " x " + std::to_string(actual.bitCount()) +
           " against " + std::to_string(expected.width()) + " x " +
           std::to_string(expected.height()) + " x " + std::to_string(expected.bitCount());
  }
  // The colour table follows the header: 256 entries of 4 bytes at 8 bits per pixel. Pixels are
  // indices into it, so equal indices alone would not prove equal pictures.
  if (std::memcmp(actual.info + Platform::bitmapInfoHeaderSize,
                  expected.info + Platform::bitmapInfoHeaderSize, 1024) != 0) {
    return "the colour tables differ";
  }
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      if (actual.getPixel(x, y) != expected.getPixel(x, y)) {
        return "first difference at (" + std::to_string(x) + ", " + std::to_string(y) +
               "): " + std::to_string(actual.getPixel(x, y)) + " instead of " +
               std::to_string(expected.getPixel(x, y));
      }
    }
  }
  return {};
}

TEST(SceneTest, SpritesTextAndParticlesMatchTheStoredPicture) {
  const std::unique_ptr<DIBitmap> actual = composeScene();
  const char* update = std::getenv("RUKATO_UPDATE_REFERENCES");
  // Only the exact value 1 rewrites the reference. GTEST_SKIP then leaves the test, so such a run
  // is reported as skipped, not as a passed comparison.
  if (update != nullptr && std::string(update) == "1") {
    actual->saveFile(referencePath.c_str());
    GTEST_SKIP() << "rewrote " << referencePath;
  }

  DIBitmap expected;
  expected.loadFile(referencePath.c_str());
  // A bitmap still empty after loading counts as a failure with its own message, and
  // firstDifference is not called.
  std::string difference = expected.empty()
                               ? "the stored picture " + referencePath + " cannot be read"
                               : firstDifference(*actual, expected);
  if (!difference.empty()) {
    // The composed frame is saved in the working directory under another name, leaving the
    // reference untouched. This has to precede FAIL, which returns from the test.
    const std::filesystem::path written = std::filesystem::current_path() / "scene.actual.bmp";
    actual->saveFile(written.string().c_str());
    FAIL() << difference << "\nexpected: " << referencePath << "\nactual, written to: " << written
           << "\n(after an intended change, run with RUKATO_UPDATE_REFERENCES=1)";
  }
}

} // namespace
