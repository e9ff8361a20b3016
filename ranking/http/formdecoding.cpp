/*
 * Converts between URL-encoded form text and a list of fields, and reads single fields and whole
 * numbers out of that list. Decoding splits at the separators before it resolves escapes, so an
 * escaped "&" or "=" stays part of its key or value. Input that breaks a rule or a limit leaves by
 * a BadRequest whose text says what was wrong.
 */
#include "ranking/http/formdecoding.h"

#include <charconv>

namespace Ranking {

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

std::string decodeComponent(std::string_view encoded, std::size_t limit) {
  std::string decoded;
  decoded.reserve(encoded.size());
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '+') {
      decoded += ' ';
    } else if (c == '%') {
      // An escape cut off by the end of the text counts as broken, like one with a wrong digit.
      // "%2B" gives 2 * 16 + 11 = 43, a plus sign, which is not turned into a space again.
      const int high = i + 1 < encoded.size() ? hexDigit(encoded[i + 1]) : -1;
      const int low = i + 2 < encoded.size() ? hexDigit(encoded[i + 2]) : -1;
      if (high < 0 || low < 0) {
        throw BadRequest("The request holds a broken %-escape.");
      }
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += c;
    }
    // The limit is on decoded bytes, so "%41" counts as one; a field of exactly the limit passes.
    if (decoded.size() > limit) {
      throw BadRequest("A field of the request is too long.");
    }
  }
  return decoded;
}

bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == '*';
}

void encodeComponent(std::string_view text, std::string& out) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (const char c : text) {
    // Where char is signed, a byte such as 0xE9 would be negative, and shifting it would index
    // before the table.
    const auto byte = static_cast<unsigned char>(c);
    if (isUnreserved(byte)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[byte >> 4];
      out += hex[byte & 15];
    }
  }
}

} // namespace

std::vector<FormField> decodeForm(std::string_view encoded) {
  std::vector<FormField> fields;
  while (!encoded.empty()) {
    const std::size_t end = encoded.find('&');
    const std::string_view piece = encoded.substr(0, end);
    encoded = end == std::string_view::npos ? std::string_view() : encoded.substr(end + 1);
    // Empty pieces are skipped before the count, so "a=1&&b=2" is two fields.
    if (piece.empty()) {
      continue;
    }
    if (fields.size() == maximumFormFields) {
      throw BadRequest("The request has too many fields.");
    }
    // Only the first "=" divides: "a=b=c" has the value "b=c", and "a" alone has an empty one.
    const std::size_t equals = piece.find('=');
    FormField field;
    field.key = decodeComponent(piece.substr(0, equals), maximumFormKeyBytes);
    if (equals != std::string_view::npos) {
      field.value = decodeComponent(piece.substr(equals + 1), maximumFormValueBytes);
    }
    fields.push_back(std::move(field));
  }
  return fields;
}

std::string encodeForm(const std::vector<FormField>& fields) {
  std::string encoded;
  for (const FormField& field : fields) {
    // Each field writes at least its "=", so the text is empty only before the first field, even
    // when keys and values are empty.
    if (!encoded.empty()) {
      encoded += '&';
    }
    encodeComponent(field.key, encoded);
    encoded += '=';
    encodeComponent(field.value, encoded);
  }
  return encoded;
}

std::optional<std::string> singleValue(const std::vector<FormField>& fields, std::string_view key) {
  std::optional<std::string> value;
  for (const FormField& field : fields) {
    if (field.key == key) {
      // The search goes on after a match to find a repeat. A field given with no value yields an
      // empty string, and an absent one yields nothing.
      if (value) {
        throw BadRequest("The field \"" + std::string(key) + "\" is given more than once.");
      }
      value = field.value;
    }
  }
  return value;
}

std::int32_t parseInt32(std::string_view text, std::string_view fieldName) {
  std::int32_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // Eleven characters is the length of -2147483648, so longer zero-padded numbers are refused too.
  // Comparing stop with end refuses trailing text such as "12x"; from_chars itself accepts neither
  // a leading space nor "+".
  if (text.empty() || text.size() > 11 || error != std::errc() || stop != end) {
    throw BadRequest("The field \"" + std::string(fieldName) +
                     "\" must be a whole number from -2147483648 to 2147483647.");
  }
  return number;
}

std::int64_t parseCount(std::string_view text, std::string_view fieldName, std::int64_t maximum,
                        std::int64_t minimum) {
  std::int64_t number = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  // The sign is tested apart from the range because "-0" reads as 0 and would pass a minimum of 0.
  if (text.empty() || text.front() == '-' || error != std::errc() || stop != end ||
      number < minimum || number > maximum) {
    throw BadRequest("The field \"" + std::string(fieldName) + "\" must be a whole number from " +
                     std::to_string(minimum) + " to " + std::to_string(maximum) + ".");
  }
  return number;
}

} // namespace Ranking
