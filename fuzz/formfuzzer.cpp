// libFuzzer target: every input as the query of an address or the body of a
// submitted form, read by the ranking server's decoder. What it accepts must
// stay within its limits and survive encoding and decoding again; each value
// then goes through the number parser, the name rules and the HTML escape
// as the server would put it.
#include "ranking/http/formdecoding.h"
#include "ranking/http/playername.h"
#include "ranking/pages/htmlescape.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "Form decoder: %s\n", what);
  std::abort();
}

void checkValue(const std::string& value) {
  try {
    const std::int32_t number = Ranking::parseInt32(value, "n");
    if (Ranking::parseInt32(std::to_string(number), "n") != number) {
      fault("a number does not read back");
    }
  } catch (const Ranking::BadRequest&) {
  }
  const Ranking::NameCheck name = Ranking::checkPlayerName(value);
  if (name.problem.empty() &&
      (name.name.empty() || name.name.size() > 4 * Ranking::maximumNameCharacters)) {
    fault("a name past the limits was accepted");
  }
  std::string html;
  Ranking::appendEscapedHtml(value, html);
  if (html.find_first_of(std::string_view("<>\"'\0", 5)) != std::string::npos) {
    fault("the escape let markup or a NUL through");
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<Ranking::FormField> fields;
  try {
    fields = Ranking::decodeForm(text);
  } catch (const Ranking::BadRequest&) {
    return 0;
  }
  if (fields.size() > Ranking::maximumFormFields) {
    fault("more fields than allowed");
  }
  for (const Ranking::FormField& field : fields) {
    if (field.key.size() > Ranking::maximumFormKeyBytes ||
        field.value.size() > Ranking::maximumFormValueBytes) {
      fault("a field past the limits");
    }
    checkValue(field.value);
  }
  std::vector<Ranking::FormField> again;
  try {
    again = Ranking::decodeForm(Ranking::encodeForm(fields));
  } catch (const Ranking::BadRequest&) {
    fault("its own encoding is refused");
  }
  if (again != fields) {
    fault("encoding and decoding do not give the fields back");
  }
  return 0;
}
