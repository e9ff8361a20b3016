#include "framework/spritelist.h"

#include <algorithm>

namespace Morvane {

SpriteListEntry::~SpriteListEntry() {
  unlink();
  if (sprite != nullptr) {
    std::replace(sprite->memberships.begin(), sprite->memberships.end(), this,
                 static_cast<SpriteListEntry*>(nullptr));
  }
}

void SpriteListEntry::unlink() {
  if (next != nullptr) {
    next->prev = prev;
  }
  if (prev != nullptr) {
    prev->next = next;
  }
  next = nullptr;
  prev = nullptr;
}

void SpriteListEntry::deleteSprite() {
  unlink();
  Sprite* carried = sprite;
  if (carried != nullptr) {
    // Detach first: the sprite's destructor then leaves its other lists
    // without touching this entry, which goes only after it has run.
    std::replace(carried->memberships.begin(), carried->memberships.end(), this,
                 static_cast<SpriteListEntry*>(nullptr));
    sprite = nullptr;
    delete carried;
  }
  delete this;
}

SpriteList::SpriteList()
    : head(std::make_unique<SpriteListEntry>()), tail(std::make_unique<SpriteListEntry>()) {
  head->next = tail.get();
  tail->prev = head.get();
}

SpriteList::~SpriteList() {
  while (head->next != tail.get()) {
    delete head->next;
  }
}

SpriteListEntry* SpriteList::add(Sprite* sprite) {
  if (sprite == nullptr) {
    return nullptr;
  }
  auto* entry = new SpriteListEntry;
  sprite->memberships.push_back(entry);
  entry->sprite = sprite;
  entry->prev = head.get();
  entry->next = head->next;
  head->next->prev = entry;
  head->next = entry;
  return entry;
}

void SpriteList::deleteAllSprites() {
  // Always the front entry: deleting one sprite may take several entries.
  while (head->next != tail.get()) {
    head->next->deleteSprite();
  }
}

std::size_t SpriteList::count() const {
  std::size_t entries = 0;
  forEachEntry(*this, [&entries](SpriteListEntry&) { ++entries; });
  return entries;
}

} // namespace Morvane
