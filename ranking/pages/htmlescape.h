// The one place where text from outside becomes HTML: the page templates
// put every value through it.
#pragma once

#include <string>
#include <string_view>

namespace Ranking {

// Appends the text with &, <, >, " and ' written as character references,
// so that it reads as text in an element or a quoted attribute; a NUL byte
// becomes U+FFFD, as an HTML parser would make it.
void appendEscapedHtml(std::string_view text, std::string& out);

} // namespace Ranking
