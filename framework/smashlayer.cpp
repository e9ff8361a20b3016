#include "framework/smashlayer.h"

#include "framework/random.h"

#include <cstddef>

namespace Morvane {

namespace {

// minimum + a uniform integer in [0, trunc(maximum - minimum)); no number is
// drawn when that range is empty.
double startingVelocity(double minimum, double maximum) {
  const double span = maximum - minimum;
  // Spans beyond the int range are not drawn from: they cannot be a speed.
  if (!(span >= 1.0) || span > 2147483647.0) {
    return minimum;
  }
  return minimum + random(static_cast<int>(span));
}

void destroyParticles(std::vector<std::unique_ptr<SpriteList>>& lists) {
  for (const std::unique_ptr<SpriteList>& list : lists) {
    list->deleteAllSprites();
  }
  lists.clear();
}

} // namespace

SmashLayer::~SmashLayer() {
  destroyParticles(lists);
}

void SmashLayer::clearLists() {
  destroyParticles(lists);
  appendList();
}

void SmashLayer::update() {
  for (const std::unique_ptr<SpriteList>& list : lists) {
    forEachEntry(*list, [this](SpriteListEntry& entry) {
      auto* particle = static_cast<SmashEntry*>(entry.sprite);
      if (particle == nullptr || !particle->alive || !particle->visible) {
        return;
      }
      particle->move(accelerationX, gravity + accelerationY);
      if (!particle->alive) {
        // The particle goes with its entry; nothing else refers to it.
        entry.deleteSprite();
      }
    });
  }
}

void SmashLayer::smash(const Sprite* sprite, int pieceWidth, int pieceHeight) {
  if (sprite == nullptr || sprite->frames.empty() || pieceWidth < 1 || pieceHeight < 1 ||
      lists.empty()) {
    return;
  }
  const int columns = sprite->width / pieceWidth;
  const int rows = sprite->height / pieceHeight;
  const Point frame = sprite->frames.front();
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      auto* particle = new SmashEntry;
      particle->x = sprite->x + pieceWidth * i;
      particle->y = sprite->y + pieceHeight * j;
      particle->width = pieceWidth;
      particle->height = pieceHeight;
      particle->frames.push_back(Point{frame.x + pieceWidth * i, frame.y + pieceHeight * j});
      particle->vx = startingVelocity(minVelocityX, maxVelocityX);
      particle->vy = startingVelocity(minVelocityY, maxVelocityY);
      particle->life = 100;
      // List 0 owns the particle from here on.
      addSprite(0, particle);
    }
  }
}

} // namespace Morvane
