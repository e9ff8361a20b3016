// The server's log on standard error: each line in one write, so that the
// lines of the threads answering at the same time never mix.
#pragma once

#include <string_view>

namespace Ranking {

// Writes the text and its newline whole, on one line: line breaks and tabs
// inside it (PostgreSQL's messages have them) become spaces, and trailing
// ones go.
void logLine(std::string_view text);

} // namespace Ranking
