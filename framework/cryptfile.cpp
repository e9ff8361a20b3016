#include "framework/cryptfile.h"

#include "platform/platform.h"

#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace Morvane {

namespace {

std::int8_t checkByteOf(std::int32_t groupSum) {
  return static_cast<std::int8_t>(groupSum % CryptFile::checkModulus);
}

std::int32_t signedByte(std::uint8_t byte) {
  return static_cast<std::int8_t>(byte);
}

// The longest file whose data fit `room` bytes: every check byte in front
// of a full group, plus one more check byte in case the file ends on one.
std::size_t longestFileFor(std::size_t room) {
  const std::size_t limit = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
  if (room >= limit) {
    return limit;
  }
  const std::size_t longest = room + room / CryptFile::groupSize + 1;
  return longest < limit ? longest : limit;
}

// Walks a file's bytes as `read` does and stores its data into
// `destination`: the file's length, or 0 at a check byte that does not match
// (the bytes stored before it stay). `bytes` holds at most
// longestFileFor(room), so the data bytes never exceed room.
std::int32_t decode(std::span<const std::uint8_t> bytes, std::uint8_t* destination,
                    std::size_t room) {
  std::size_t dataCount = 0;
  std::int32_t groupSum = 0;
  bool checkByteNext = true;
  for (const std::uint8_t byte : bytes) {
    if (checkByteNext) {
      if (static_cast<std::int8_t>(byte) != checkByteOf(groupSum)) {
        return 0;
      }
      groupSum = 0;
      checkByteNext = false;
      continue;
    }
    destination[dataCount] = byte;
    groupSum += signedByte(byte);
    ++dataCount;
    checkByteNext = dataCount % CryptFile::groupSize == 0;
  }
  if (dataCount < room) {
    destination[dataCount] = 0;
  }
  return static_cast<std::int32_t>(bytes.size());
}

// The file's bytes for `data`: a check byte in front of every group.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(data.size() + (data.size() + CryptFile::groupSize - 1) / CryptFile::groupSize);
  std::int32_t groupSum = 0;
  for (std::size_t index = 0; index < data.size(); ++index) {
    if (index % CryptFile::groupSize == 0) {
      bytes.push_back(static_cast<std::uint8_t>(checkByteOf(groupSum)));
      groupSum = 0;
    }
    bytes.push_back(data[index]);
    groupSum += signedByte(data[index]);
  }
  return bytes;
}

bool fitsTheFormat(std::size_t dataCount) {
  const std::size_t fileLength =
      dataCount + (dataCount + CryptFile::groupSize - 1) / CryptFile::groupSize;
  return fileLength <= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());
}

} // namespace

CryptFile::~CryptFile() = default;

std::int32_t CryptFile::read(const char* path, void* destination, std::size_t room) {
  // One byte past the longest acceptable file tells a file that is too long
  // without reading the rest of it.
  const std::size_t longest = longestFileFor(room);
  const std::optional<std::vector<std::uint8_t>> bytes = Platform::readFile(path, longest + 1);
  if (!bytes || bytes->size() > longest) {
    return 0;
  }
  return decode(*bytes, static_cast<std::uint8_t*>(destination), room);
}

std::int32_t CryptFile::write(const char* path, const void* data, std::int32_t length) {
  const std::size_t dataCount = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (!fitsTheFormat(dataCount)) {
    return 0;
  }
  const std::vector<std::uint8_t> bytes =
      encode(std::span(static_cast<const std::uint8_t*>(data), dataCount));
  if (!Platform::replaceFile(path, bytes)) {
    return 0;
  }
  return static_cast<std::int32_t>(bytes.size());
}

Platform::FileUpdate CryptFile::update(const char* path, std::size_t room, const Change& change) {
  const std::size_t longest = longestFileFor(room);
  return Platform::updateFile(path, longest + 1, [&](std::span<const std::uint8_t> current) {
    std::vector<std::uint8_t> data(room);
    if (current.size() <= longest) {
      decode(current, data.data(), room);
    }
    return encode(change(data));
  });
}

char CryptFile::encodeByte(char value) const {
  return static_cast<char>(static_cast<unsigned char>(value) ^ (key & 0xFF));
}

char CryptFile::decodeByte(char value) const {
  return static_cast<char>(static_cast<unsigned char>(value) ^ (key & 0xFF));
}

} // namespace Morvane
