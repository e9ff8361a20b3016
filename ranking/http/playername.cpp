#include "ranking/http/playername.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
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

// A gap between the visible characters: every kind of space, and the
// Braille pattern blank, which is a letter to Unicode but an empty cell to
// the eye.
bool isGap(UChar32 character) {
  return u_isUWhiteSpace(character) || character == 0x2800;
}

// What shows nothing at all, by the Unicode properties: the default
// ignorable code points (joiners, direction marks, tag characters, Hangul
// fillers, variation selectors) and the format characters (soft hyphen, the
// byte order mark).
bool showsNothing(UChar32 character) {
  return u_hasBinaryProperty(character, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
         u_charType(character) == U_FORMAT_CHAR;
}

bool isInvisible(char32_t point) {
  const auto character = static_cast<UChar32>(point);
  return isGap(character) || showsNothing(character);
}

// The text in normalisation form C, as UTF-8.
std::string composed(const icu::UnicodeString& text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  const icu::UnicodeString normalised =
      U_SUCCESS(status) ? nfc->normalize(text, status) : icu::UnicodeString();
  if (U_FAILURE(status)) {
    throw std::runtime_error(std::string("normalising a name: ") + u_errorName(status));
  }
  std::string out;
  normalised.toUTF8String(out);
  return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

} // namespace

NameCheck checkPlayerName(std::string_view typed) {
  const std::size_t first = typed.find_first_not_of(' ');
  const std::size_t last = typed.find_last_not_of(' ');
  NameCheck check;
  check.name = first == std::string_view::npos ? std::string()
                                               : std::string(typed.substr(first, last - first + 1));
  std::optional<std::vector<char32_t>> points = codePoints(check.name);
  if (points) {
    check.name = composed(fromUtf8(check.name));
    points = codePoints(check.name);
  }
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
      visible = visible || !isInvisible(point);
    }
    if (!visible) {
      check.problem = "The name holds nothing visible.";
    }
  }
  return check;
}

std::string nameComparisonKey(std::string_view name) {
  const icu::UnicodeString text = fromUtf8(name);
  icu::UnicodeString seen;
  bool gapBefore = false;
  for (std::int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    const UChar32 character = text.char32At(i);
    if (isGap(character)) {
      gapBefore = !seen.isEmpty();
    } else if (!showsNothing(character)) {
      if (gapBefore) {
        seen.append(UChar32{' '});
        gapBefore = false;
      }
      seen.append(character);
    }
  }
  return composed(seen);
}

} // namespace Ranking
