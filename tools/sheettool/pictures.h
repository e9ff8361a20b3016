// The text pixel-art format shared by sprites.txt, font.txt and icon.txt.
//
//   # a comment
//   legend k 1  outline          character k stands for palette index 1
//   cell 16 a wedge of cheese    a header line: keyword, then words
//   ....kkkk........             the picture's rows, one character a pixel
//
// '.' always stands for index 0, the transparent colour. A header's keyword
// and words tell the reader of each file how large the picture below it is;
// exactly that many rows of exactly that width follow.
#pragma once

#include "tools/sheettool/images.h"
#include "tools/sheettool/sourceerror.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace SheetTool {

struct PictureHeader {
  int line = 0;
  std::string keyword;
  std::vector<std::string> words; // after the keyword
};

struct PictureSize {
  int width = 0;
  int height = 0; // 0: a header without rows
};

struct Picture {
  PictureHeader header;
  IndexedImage image;
};

// The size of the picture under a header, or nothing with `message` saying
// what is wrong with the header.
using PictureSizer =
    std::function<std::optional<PictureSize>(const PictureHeader& header, std::string& message)>;

std::optional<std::vector<Picture>> parsePictures(std::string_view text,
                                                  const std::string& fileName,
                                                  const PictureSizer& sizeOf, SourceError& error);

} // namespace SheetTool
