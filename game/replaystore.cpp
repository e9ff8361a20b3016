/*
 * Keeps a single replay on disk, the one claiming the highest score. A file that is missing or
 * does not parse counts as no replay, so the next one offered replaces it.
 */
#include "game/replaystore.h"

#include "platform/platform.h"

#include <string>

namespace ReplayStore {

namespace {

std::optional<Morvane::ReplayFile> readStored(std::vector<std::uint8_t>& bytes) {
  std::optional<std::vector<std::uint8_t>> stored =
      Platform::readFile(fileName, Morvane::ReplayFile::maxBytes + 1);
  if (!stored) {
    return std::nullopt;
  }
  bytes = std::move(*stored);
  std::string error;
  return Morvane::ReplayFile::parse(bytes, error);
}

} // namespace

std::optional<std::uint32_t> storedScore() {
  std::vector<std::uint8_t> bytes;
  const std::optional<Morvane::ReplayFile> stored = readStored(bytes);
  if (!stored) {
    return std::nullopt;
  }
  return stored->claimedScore;
}

bool keepIfBest(const Morvane::ReplayFile& replay) {
  const std::optional<std::uint32_t> stored = storedScore();
  // An equal score keeps the older replay. False also comes back when writing fails.
  if (stored && *stored >= replay.claimedScore) {
    return false;
  }
  return Platform::replaceFile(fileName, replay.encode());
}

std::optional<std::vector<std::uint8_t>> replayOfBest(std::uint32_t bestScore) {
  std::vector<std::uint8_t> bytes;
  const std::optional<Morvane::ReplayFile> stored = readStored(bytes);
  // Only an exact match will do, as a replay of another score would not belong to this one.
  if (!stored || stored->claimedScore != bestScore) {
    return std::nullopt;
  }
  return bytes;
}

} // namespace ReplayStore
