// Reading the text sources: whole files, lines, words and numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SheetTool {

// The whole file as bytes, or nothing when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

// The lines of a text, without their line ends ("\n" or "\r\n"). A final
// line end does not start another line.
std::vector<std::string_view> splitLines(std::string_view text);

// The words of a line, separated by spaces and tabs.
std::vector<std::string_view> splitWords(std::string_view line);

// The line without the spaces and tabs at its end.
std::string_view trimEnd(std::string_view line);

// A decimal number from minimum to maximum written with digits only;
// nothing for anything else.
std::optional<int> parseNumber(std::string_view word, int minimum, int maximum);

} // namespace SheetTool
