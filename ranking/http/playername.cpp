#include "ranking/http/playername.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace Ranking {

namespace {

// The code points of a UTF-8 text; empty when the text is not valid UTF-8
// (a stray or missing continuation byte, an overlong form, a surrogate, a
// value past U+10FFFF).
std::optional<std::vector<char32_t>> codePoints(std::string_view text) {
  std::vector<char32_t> points;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t point = 0;
    char32_t smallest = 0;
    if (lead < 0x80) {
      length = 1;
      point = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      point = lead & 0x1F;
      smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      point = lead & 0x0F;
      smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      point = lead & 0x07;
      smallest = 0x10000;
    } else {
      return std::nullopt;
    }
    if (i + length > text.size()) {
      return std::nullopt;
    }
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) {
        return std::nullopt;
      }
      point = (point << 6) | (next & 0x3F);
    }
    if (point < smallest || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return std::nullopt;
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

bool isControl(char32_t point) {
  return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// Spaces, and the marks that show nothing of their own (joiners, direction
// marks and embeddings, the byte order mark).
bool isBlank(char32_t point) {
  return point == 0x20 || point == 0xA0 || point == 0x1680 ||
         (point >= 0x2000 && point <= 0x200F) || (point >= 0x2028 && point <= 0x202F) ||
         (point >= 0x205F && point <= 0x206F) || point == 0x3000 || point == 0xFEFF ||
         point == 0x180E;
}

} // namespace

NameCheck checkPlayerName(std::string_view typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  const std::size_t last = typed.find_last_not_of(' ');
  NameCheck check;
  check.name = first == std::string_view::npos ? std::string()
                                               : std::string(typed.substr(first, last - first + 1));
  const std::optional<std::vector<char32_t>> points = codePoints(check.name);
  if (!points) {
    check.problem = "The name is not valid UTF-8 text.";
  } else if (points->empty()) {
    check.problem = "Please type a name.";
  } else if (points->size() > maximumNameCharacters) {
    check.problem = "The name is longer than 20 characters.";
  } else {
    bool visible = false;
    for (const char32_t point : *points) {
      if (isControl(point)) {
        check.problem = "The name holds a control character.";
        return check;
      }
      visible = visible || !isBlank(point);
    }
    if (!visible) {
      check.problem = "The name holds nothing visible.";
    }
  }
  return check;
}

} // namespace Ranking
