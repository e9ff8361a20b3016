/*
 * Reads legends and pictures in a single pass over the lines. The outer loop handles legend and
 * header lines; after a header, sizeOf tells how many rows follow, and the inner loop consumes
 * them through the same lineIndex, so a row is never taken for a header or comment. A legend line
 * takes effect from where it stands, so it must come before the pictures that use its character.
 * The first fault ends the parse, and no pictures are returned.
 */
#include "tools/sheettool/pictures.h"

#include "tools/sheettool/palette.h"
#include "tools/sheettool/sourcetext.h"

#include <array>

namespace SheetTool {

namespace {

// Outside the palette's 0 to 255, which is why the legend holds int and not bytes.
constexpr int undefined = -1;

// Puts visible ASCII in quotes and gives anything else by number, so a space reads "code 32". The
// cast keeps bytes above 127 from showing as negative where char is signed.
std::string quoted(char character) {
  if (character >= 33 && character <= 126) {
    return std::string("'") + character + "'";
  }
  return "code " + std::to_string(static_cast<unsigned char>(character));
}

} // namespace

std::optional<std::vector<Picture>> parsePictures(std::string_view text,
                                                  const std::string& fileName,
                                                  const PictureSizer& sizeOf, SourceError& error) {
  std::array<int, 256> legend;
  legend.fill(undefined);
  legend['.'] = 0;
  std::vector<Picture> pictures;
  std::vector<std::string_view> lines = splitLines(text);
  auto fail = [&](int line, std::string message) {
    error = SourceError{fileName, line, std::move(message)};
    return std::nullopt;
  };

  std::size_t lineIndex = 0;
  while (lineIndex < lines.size()) {
    int line = static_cast<int>(lineIndex) + 1;
    std::string_view content = trimEnd(lines[lineIndex]);
    ++lineIndex;
    std::vector<std::string_view> words = splitWords(content);
    if (words.empty() || words[0].front() == '#') {
      continue;
    }
    if (words[0] == "legend") {
      // Words after the index are the colour's name and are not looked at.
      if (words.size() < 3 || words[1].size() != 1) {
        return fail(line, "expected \"legend CHARACTER INDEX [name]\"");
      }
      char character = words[1].front();
      std::optional<int> index = parseNumber(words[2], 0, paletteSize - 1);
      if (!index) {
        return fail(line,
                    "the index \"" + std::string(words[2]) + "\" is not a number from 0 to 255");
      }
      if (character == '#') {
        // As the legend never holds '#', one inside a picture row is reported as an unknown
        // character.
        return fail(line, "'#' starts a comment and cannot stand for a colour");
      }
      if (character == '.' && *index != 0) {
        return fail(line, "'.' always stands for index 0, the transparent colour");
      }
      // A signed char above 127 would be a negative array index.
      unsigned char slot = static_cast<unsigned char>(character);
      // Repeating the same pair is accepted; only a different index is a fault. Several characters
      // may share one index.
      if (legend[slot] != undefined && legend[slot] != *index) {
        return fail(line, quoted(character) + " already stands for index " +
                              std::to_string(legend[slot]));
      }
      legend[slot] = *index;
      continue;
    }

    Picture picture;
    picture.header.line = line;
    picture.header.keyword = std::string(words[0]);
    for (std::size_t word = 1; word < words.size(); ++word) {
      picture.header.words.emplace_back(words[word]);
    }
    std::string message;
    std::optional<PictureSize> size = sizeOf(picture.header, message);
    if (!size) {
      return fail(line, message);
    }
    // With a height of 0 the row loop does not run, and the header is still returned with an empty
    // image.
    picture.image = IndexedImage(size->width, size->height);
    for (int row = 0; row < size->height; ++row) {
      if (lineIndex >= lines.size()) {
        return fail(static_cast<int>(lines.size()),
                    "the picture of line " + std::to_string(line) + " ends after " +
                        std::to_string(row) + " of its " + std::to_string(size->height) + " rows");
      }
      int rowLine = static_cast<int>(lineIndex) + 1;
      // Trimmed before the width is checked, so trailing blanks cannot fill up a short row:
      // transparent pixels at the right edge need their '.'.
      std::string_view pixels = trimEnd(lines[lineIndex]);
      ++lineIndex;
      if (static_cast<int>(pixels.size()) != size->width) {
        return fail(rowLine, "row " + std::to_string(row + 1) + " of the picture of line " +
                                 std::to_string(line) + " is " + std::to_string(pixels.size()) +
                                 " characters wide, expected " + std::to_string(size->width));
      }
      for (int column = 0; column < size->width; ++column) {
        char character = pixels[static_cast<std::size_t>(column)];
        int index = legend[static_cast<unsigned char>(character)];
        if (index == undefined) {
          return fail(rowLine, "unknown character " + quoted(character) + " in column " +
                                   std::to_string(column + 1) + " (not in the legend)");
        }
        picture.image.set(column, row, static_cast<std::uint8_t>(index));
      }
    }
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

} // namespace SheetTool
