/*
 * Makes and checks the tokens replays are kept under, and computes the digest that tells whether
 * two replays hold the same game. A token is random and owes nothing to the replay, while the
 * digest depends on its bytes alone. replayDigest parses the bytes, rewrites the game in one
 * canonical form and hashes that, so files that differ only in how they split equal readings into
 * runs get the same digest.
 */
#include "ranking/verification/replayidentity.h"

#include "framework/replayfile.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <sys/random.h>
#include <vector>

namespace Ranking {

std::string newReplayToken() {
  std::array<std::uint8_t, 16> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0 && errno != EINTR) {
      throw std::runtime_error("the kernel gave no random bytes");
    }
    // A call interrupted by a signal adds nothing and is tried again; a short read keeps its part
    // and the loop asks for the rest.
    filled += got > 0 ? static_cast<std::size_t>(got) : 0;
  }
  constexpr std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string token;
  std::uint32_t bits = 0;
  int held = 0;
  for (const std::uint8_t byte : random) {
    // Older bits may fall off the top: at most 13 are still unread here.
    bits = (bits << 8) | byte;
    held += 8;
    while (held >= 6) {
      held -= 6;
      token += alphabet[(bits >> held) & 0x3F];
    }
  }
  // The 128 bits fill 21 characters and leave 2 bits, padded with four zeros into a 22nd.
  token += alphabet[(bits << (6 - held)) & 0x3F];
  return token;
}

bool isReplayToken(std::string_view text) {
  if (text.empty() || text.size() > 64) {
    return false;
  }
  for (const char c : text) {
    const bool letterOrDigit =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '-' && c != '_') {
      return false;
    }
  }
  return true;
}

namespace {

std::string sha256Hexadecimal(std::span<const std::uint8_t> bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  // Sets length to 32, which gives 64 hexadecimal characters.
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
    throw std::runtime_error("SHA-256 failed");
  }
  constexpr std::string_view hexadecimal = "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    text += hexadecimal[digest[i] >> 4];
    text += hexadecimal[digest[i] & 0xF];
  }
  return text;
}

} // namespace

std::string replayDigest(std::string_view bytes) {
  const std::span<const std::uint8_t> raw(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                          bytes.size());
  std::string error;
  const std::optional<Morvane::ReplayFile> game = Morvane::ReplayFile::parse(raw, error);
  if (!game) {
    // Bytes that do not parse still get a digest, but only an identical copy shares it.
    return sha256Hexadecimal(raw);
  }
  // The flavour, the seed, then each stretch of equal readings (runs a file
  // wrote apart joined again): its length and the reading as the file
  // writes it, its one run's bytes after its repeat of 1.
  std::vector<std::uint8_t> canonical = {static_cast<std::uint8_t>(game->flavour)};
  const auto appendNumber = [&canonical](std::uint32_t number) {
    // Lowest byte first on every machine: 258 becomes 2, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) {
      canonical.push_back(static_cast<std::uint8_t>(number >> shift));
    }
  };
  appendNumber(game->seed);
  const std::vector<Morvane::ReplayFile::Run>& runs = game->runs();
  for (std::size_t first = 0; first < runs.size();) {
    std::uint32_t repeat = 0;
    std::size_t next = first;
    // Runs of 3 and 2 with equal input count as one stretch of 5.
    for (; next < runs.size() && runs[next].input == runs[first].input; ++next) {
      repeat += runs[next].repeat;
    }
    Morvane::ReplayFile reading;
    reading.append(runs[first].input);
    const std::vector<std::uint8_t> encoded = reading.encode();
    appendNumber(repeat);
    canonical.insert(canonical.end(), encoded.begin() + Morvane::ReplayFile::headerBytes + 1,
                     encoded.end());
    first = next;
  }
  return sha256Hexadecimal(canonical);
}

} // namespace Ranking
