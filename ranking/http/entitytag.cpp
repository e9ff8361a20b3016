/*
 * Makes a quoted tag from a body's CRC-32 and its encoding, and looks for such a tag in a
 * request's list. The list is consumed from the front, one quoted entry at a time, and compared
 * quotes included.
 */
#include "ranking/http/entitytag.h"

#include <zlib.h>

#include <cstdio>

namespace Ranking {

std::string entityTagOf(const std::string& bytes, std::string_view encoding) {
  char tag[32];
  // The quotes, 8 hex digits and the final null take 11 of the 32 bytes, leaving 21 for the
  // encoding.
  std::snprintf(
      tag, sizeof tag, "\"%08lx%.*s\"",
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())),
      static_cast<int>(encoding.size()), encoding.data());
  return tag;
}

bool matchesEntityTag(std::string_view ifNoneMatch, std::string_view tag) {
  const auto skipSeparators = [&ifNoneMatch] {
    while (!ifNoneMatch.empty() && (ifNoneMatch.front() == ' ' || ifNoneMatch.front() == '\t' ||
                                    ifNoneMatch.front() == ',')) {
      ifNoneMatch.remove_prefix(1);
    }
  };
  skipSeparators();
  if (ifNoneMatch == "*") {
    return true;
  }
  while (!ifNoneMatch.empty()) {
    if (ifNoneMatch.starts_with("W/")) {
      ifNoneMatch.remove_prefix(2);
    }
    // The search starts at 1 to pass over the opening quote.
    const std::size_t end = ifNoneMatch.find('"', 1);
    if (!ifNoneMatch.starts_with('"') || end == std::string_view::npos) {
      return false;
    }
    if (ifNoneMatch.substr(0, end + 1) == tag) {
      return true;
    }
    ifNoneMatch.remove_prefix(end + 1);
    skipSeparators();
  }
  return false;
}

} // namespace Ranking
