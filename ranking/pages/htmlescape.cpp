/*
 * Copies text byte by byte, replacing only single ASCII characters, so multi-byte UTF-8 sequences
 * pass through unchanged; what the output already holds is kept.
 */
#include "ranking/pages/htmlescape.h"

namespace Ranking {

void appendEscapedHtml(std::string_view text, std::string& out) {
  for (const char c : text) {
    switch (c) {
    case '&':
      out += "&amp;";
      break;
    case '<':
      out += "&lt;";
      break;
    case '>':
      out += "&gt;";
      break;
    case '"':
      out += "&quot;";
      break;
    case '\'':
      out += "&#39;";
      break;
    case '\0':
      out += "\xEF\xBF\xBD";
      break;
    default:
      out += c;
    }
  }
}

} // namespace Ranking
