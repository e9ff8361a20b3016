// The query of an address and the body of a submitted form, as
// application/x-www-form-urlencoded text: "key=value" pairs joined by '&',
// '+' for a space and %XX for any byte. Everything here comes from outside,
// so the decoder bounds what it accepts and refuses what it cannot read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Ranking {

// A request the server refuses with 400; the message is shown to the user.
class BadRequest : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct FormField {
  std::string key;
  std::string value;
  bool operator==(const FormField&) const = default;
};

inline constexpr std::size_t maximumFormFields = 16;
inline constexpr std::size_t maximumFormKeyBytes = 32;
inline constexpr std::size_t maximumFormValueBytes = 256;

// The fields in their order, keys and values decoded; BadRequest for a
// broken %-escape, a field over the limits or too many fields. Empty pieces
// ("a=1&&b=2") are skipped; a piece without '=' is a key with an empty value.
std::vector<FormField> decodeForm(std::string_view encoded);

// The text that decodeForm turns back into these fields.
std::string encodeForm(const std::vector<FormField>& fields);

// The value of the one field with this key; empty when there is none,
// BadRequest when the key comes more than once.
std::optional<std::string> singleValue(const std::vector<FormField>& fields, std::string_view key);

// A signed 32-bit decimal number ("-" allowed, no '+', spaces or other
// characters, at most 11 characters); BadRequest naming the field otherwise.
std::int32_t parseInt32(std::string_view text, std::string_view fieldName);

// A count for paging: a decimal number from minimum (0 unless given) to
// maximum; BadRequest naming the field and that range otherwise.
std::int64_t parseCount(std::string_view text, std::string_view fieldName, std::int64_t maximum,
                        std::int64_t minimum = 0);

} // namespace Ranking
