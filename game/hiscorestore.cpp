#include "game/hiscorestore.h"

#include "framework/cryptfile.h"

#include <array>
#include <cstddef>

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

std::uint32_t fromBytes(const ScoreBytes& bytes) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
  }
  return value;
}

} // namespace

void load(std::uint32_t& hiScore) {
  Morvane::CryptFile file;
  file.key = fileKey;
  ScoreBytes bytes = toBytes(hiScore);
  file.read(fileName, bytes.data(), bytes.size());
  hiScore = fromBytes(bytes);
}

void save(std::uint32_t hiScore) {
  Morvane::CryptFile file;
  file.key = fileKey;
  const ScoreBytes bytes = toBytes(hiScore);
  file.write(fileName, bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

} // namespace HiScoreStore
