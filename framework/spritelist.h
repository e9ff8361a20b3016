// Doubly linked lists of sprites between two end markers; new sprites go to
// the front. A list owns its entries, never the sprites in them.
#pragma once

#include "framework/sprite.h"

#include <cstddef>
#include <memory>

namespace Morvane {

class SpriteListEntry {
public:
  SpriteListEntry() = default;
  SpriteListEntry(const SpriteListEntry&) = delete;
  SpriteListEntry& operator=(const SpriteListEntry&) = delete;
  // Unlinks the entry and clears its sprite's membership slot for it, so the
  // sprite never touches the destroyed entry.
  ~SpriteListEntry();

  // Joins the neighbours around the entry and forgets them, so unlinking
  // again is harmless.
  void unlink();
  // Takes the entry out of its list, destroys its sprite (which leaves its
  // other lists too) and releases this entry. The entry is gone afterwards:
  // read `next` first (forEachEntry does).
  void deleteSprite();

  Sprite* sprite = nullptr; // null in the end markers
  SpriteListEntry* next = nullptr;
  SpriteListEntry* prev = nullptr;
};

class SpriteList {
public:
  SpriteList();
  SpriteList(const SpriteList&) = delete;
  SpriteList& operator=(const SpriteList&) = delete;
  // Destroys every entry; the sprites live on, their slots for this list null.
  ~SpriteList();

  // Puts the sprite at the front and records the entry in its memberships.
  // Returns that entry; null (and nothing added) for a null sprite.
  SpriteListEntry* add(Sprite* sprite);
  // Destroys every sprite of the list, for an owner of its sprites.
  void deleteAllSprites();
  // The entries between the markers.
  std::size_t count() const;

  std::unique_ptr<SpriteListEntry> head;
  std::unique_ptr<SpriteListEntry> tail;
};

// The one walk over a list: from the front to the tail, reading each entry's
// `next` before visiting it, so the visitor may remove or delete the entry it
// is given (deleteSprite, leaveAllLists). Entries added during the walk go to
// the front and are not visited. The visitor gets every entry, including
// those whose sprite is finished, hidden or (during teardown) null.
template <class Visit>
void forEachEntry(const SpriteList& list, Visit visit) {
  SpriteListEntry* entry = list.head->next;
  while (entry != nullptr && entry->next != nullptr) {
    SpriteListEntry* following = entry->next;
    visit(*entry);
    entry = following;
  }
}

} // namespace Morvane
