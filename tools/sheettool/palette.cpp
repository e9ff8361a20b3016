/*
 * Turns the palette text into a full table of colours, or into one error naming the file and line.
 * readPalette loads the text and passes it to parsePalette, which checks line by line and stops at
 * the first fault. What concerns the table as a whole, such as a missing index, is checked after
 * the last line. The error is assigned only on failure, so it means something only when the result
 * is empty.
 */
#include "tools/sheettool/palette.h"

#include "tools/sheettool/sourcetext.h"

namespace SheetTool {

std::optional<Palette> parsePalette(std::string_view text, const std::string& fileName,
                                    SourceError& error) {
  Palette palette;
  // The line that gave each index. Lines count from 1, so 0 can mean not given yet.
  std::array<int, paletteSize> definedOnLine{};
  std::vector<std::string_view> lines = splitLines(text);
  auto fail = [&](int line, std::string message) {
    error = SourceError{fileName, line, std::move(message)};
    return std::nullopt;
  };
  for (std::size_t lineIndex = 0; lineIndex < lines.size(); ++lineIndex) {
    int line = static_cast<int>(lineIndex) + 1;
    // Without a '#', find() returns npos and substr() keeps the whole line. "0 0 0 0  # black"
    // leaves four words.
    std::string_view content = lines[lineIndex].substr(0, lines[lineIndex].find('#'));
    std::vector<std::string_view> words = splitWords(content);
    if (words.empty()) {
      continue;
    }
    if (words.size() != 4) {
      return fail(line, "expected \"index red green blue\", found " + std::to_string(words.size()) +
                            " numbers");
    }
    std::optional<int> index = parseNumber(words[0], 0, paletteSize - 1);
    if (!index) {
      return fail(line,
                  "the index \"" + std::string(words[0]) + "\" is not a number from 0 to 255");
    }
    std::array<std::uint8_t, 3> channels{};
    for (std::size_t channel = 0; channel < 3; ++channel) {
      std::optional<int> value = parseNumber(words[channel + 1], 0, 255);
      if (!value) {
        return fail(line, "the colour value \"" + std::string(words[channel + 1]) +
                              "\" is not a number from 0 to 255");
      }
      channels[channel] = static_cast<std::uint8_t>(*value);
    }
    if (definedOnLine[*index] != 0) {
      return fail(line, "index " + std::to_string(*index) + " was already given on line " +
                            std::to_string(definedOnLine[*index]));
    }
    definedOnLine[*index] = line;
    palette.colors[*index] = Color{channels[0], channels[1], channels[2]};
  }
  // A missing index belongs to no line, so the last one is reported, with the lowest index
  // missing.
  int lastLine = static_cast<int>(lines.size());
  for (int index = 0; index < paletteSize; ++index) {
    if (definedOnLine[index] == 0) {
      return fail(lastLine, "index " + std::to_string(index) + " has no colour");
    }
  }
  // The loop above has made sure that index 0 was given, so definedOnLine[0] is a real line.
  if (palette.colors[0] != Color{0, 0, 0}) {
    return fail(definedOnLine[0], "index 0 must be black (0 0 0): it is the transparent colour");
  }
  return palette;
}

std::optional<Palette> readPalette(const std::string& path, SourceError& error) {
  std::optional<std::string> text = readFile(path);
  if (!text) {
    error = SourceError{path, 0, "cannot be read"};
    return std::nullopt;
  }
  return parsePalette(*text, path, error);
}

} // namespace SheetTool
