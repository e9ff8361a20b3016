#include "game/hiscorestore.h"

#include "framework/cryptfile.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace HiScoreStore {

namespace {

using ScoreBytes = std::array<std::uint8_t, sizeof(std::uint32_t)>;

ScoreBytes toBytes(std::uint32_t value) {
  ScoreBytes bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  return bytes;
}

std::uint32_t fromBytes(std::span<const std::uint8_t> bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size() && i < sizeof value; ++i) {
    value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  }
  return value;
}

// The same failure at every save (each ranking request, the exit) is told
// once. What was told is kept as a hash, which needs no destructor: the
// last save runs in the destruction of the static game core, after other
// statics may be gone.
void tellWhyNotSaved(const std::string& failure) {
  static std::optional<std::size_t> lastTold;
  const std::size_t told = std::hash<std::string>{}(failure);
  if (lastTold == told) {
    return;
  }
  lastTold = told;
  std::fprintf(stderr, "rukato: the best score is not saved: %s\n", failure.c_str());
}

} // namespace

void load(std::uint32_t& hiScore) {
  Morvane::CryptFile file;
  file.key = fileKey;
  ScoreBytes bytes = toBytes(hiScore);
  file.read(fileName, bytes.data(), bytes.size());
  hiScore = fromBytes(bytes);
}

void save(std::uint32_t& hiScore, const std::function<void(std::uint32_t bestScore)>& alongside) {
  Morvane::CryptFile file;
  file.key = fileKey;
  const Platform::FileUpdate saved =
      file.update(fileName, sizeof hiScore, [&](std::span<const std::uint8_t> onDisk) {
        hiScore = std::max(hiScore, fromBytes(onDisk));
        if (alongside) {
          alongside(hiScore);
        }
        const ScoreBytes bytes = toBytes(hiScore);
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
      });
  if (!saved.stored) {
    tellWhyNotSaved(saved.failure);
  }
}

} // namespace HiScoreStore
