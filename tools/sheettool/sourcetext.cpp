/*
 * Loads a file whole and cuts text into lines, words and numbers. Lines and words are views into
 * the caller's text, so the string from readFile must outlive them. Unreadable files and malformed
 * numbers come back as nullopt.
 */
#include "tools/sheettool/sourcetext.h"

#include <fstream>
#include <sstream>

namespace SheetTool {

std::optional<std::string> readFile(const std::string& path) {
  // Binary mode keeps "\r\n" as stored; splitLines drops the '\r'.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::ostringstream contents;
  // An empty file sets failbit on contents, not badbit on file, so it gives an empty string.
  contents << file.rdbuf();
  if (file.bad()) {
    return std::nullopt;
  }
  return contents.str();
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    // Without this stop, npos + 1 would wrap to 0 and the last line would repeat forever.
    if (end == std::string_view::npos) {
      break;
    }
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::string_view> splitWords(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t position = 0;
  while (position < line.size()) {
    std::size_t start = line.find_first_not_of(" \t", position);
    if (start == std::string_view::npos) {
      break;
    }
    std::size_t end = line.find_first_of(" \t", start);
    if (end == std::string_view::npos) {
      end = line.size();
    }
    words.push_back(line.substr(start, end - start));
    position = end;
  }
  return words;
}

std::string_view trimEnd(std::string_view line) {
  std::size_t end = line.find_last_not_of(" \t");
  return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

std::optional<int> parseNumber(std::string_view word, int minimum, int maximum) {
  // More than six digits is out of every range the sources use, and keeps
  // the sum below from overflowing.
  if (word.empty() || word.size() > 6) {
    return std::nullopt;
  }
  int value = 0;
  for (char digit : word) {
    if (digit < '0' || digit > '9') {
      return std::nullopt;
    }
    // "42" goes from 0 to 4, then 4 * 10 + 2 = 42.
    value = value * 10 + (digit - '0');
  }
  if (value < minimum || value > maximum) {
    return std::nullopt;
  }
  return value;
}

} // namespace SheetTool
