// A block of bytes kept in a small file of our own format: groups of four
// data bytes, each preceded by a check byte computed from the group before
// it (0 in front of the first group). The data bytes are stored unchanged;
// the key only serves encodeByte and decodeByte.
#pragma once

#include "platform/platform.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace Morvane {

class CryptFile {
public:
  // A check byte is the truncating remainder by this of the signed sum of
  // the previous group's bytes (each taken as -128..127); below 128, so
  // every remainder fits a signed byte.
  static constexpr std::int32_t checkModulus = 97;
  static constexpr std::size_t groupSize = 4;

  CryptFile() = default;
  CryptFile(const CryptFile&) = delete;
  CryptFile& operator=(const CryptFile&) = delete;
  virtual ~CryptFile();

  // Reads the file at `path` into `destination`, which has `room` bytes, and
  // puts a zero byte behind the data when there is room for it. Returns the
  // file's length (check bytes included), or 0 when the file cannot be
  // opened or is no regular file (a FIFO, a device), a check byte does not match (the bytes stored
  // before it stay) or the file holds more data than `room` (then nothing is stored). Never stores
  // beyond `room`.
  virtual std::int32_t read(const char* path, void* destination, std::size_t room);
  // Replaces the file at `path` by `length` bytes of `data` in the format;
  // the old file stays whole until the new one is complete. Returns the
  // number of bytes of the new file, or 0 when it could not be stored.
  virtual std::int32_t write(const char* path, const void* data, std::int32_t length);
  // Reads the file at `path` and replaces it by the data `change` returns,
  // in one step against other programs updating it this way: `change` gets
  // `room` bytes holding what `read` would store of the file into zeros
  // (all zeros when there is no file or it is rejected). A file that is
  // there but cannot be read is never replaced, and `change` is not called.
  // `change` may be called more than once (Platform::updateFile says when).
  using Change = std::function<std::vector<std::uint8_t>(std::span<const std::uint8_t> data)>;
  Platform::FileUpdate update(const char* path, std::size_t room, const Change& change);
  // Both return `value` XOR the low 8 bits of `key`.
  virtual char encodeByte(char value) const;
  virtual char decodeByte(char value) const;

  // Set by the user before use; its low 8 bits are the byte key.
  std::int32_t key = 0;
};

} // namespace Morvane
