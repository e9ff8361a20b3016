// sheettool: draws the game's sprite sheet, icon and contact sheet from the
// text pictures in resources/. See --help.
#include "framework/dibitmap.h"
#include "tools/sheettool/artwork.h"
#include "tools/sheettool/contactsheet.h"
#include "tools/sheettool/embedding.h"
#include "tools/sheettool/icon.h"
#include "tools/sheettool/png.h"
#include "tools/sheettool/sheet.h"
#include "tools/sheettool/sourcetext.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Exit codes. An output that cannot be written also ends with sourceFault, not only a fault in a
// source.
constexpr int sourceFault = 1;
constexpr int usageFault = 2;

// main passes usage.data() to fputs, which needs a closing zero; that holds because the view
// covers a whole string literal.
constexpr std::string_view usage =
    "usage: sheettool --palette FILE --sprites FILE --font FILE --icon FILE [outputs]\n"
    "\n"
    "Reads the palette and the text pictures and writes the requested outputs:\n"
    "  --sheet FILE          the sprite sheet, an 8-bit BMP of 512 x 64\n"
    "  --ico FILE            the icon, a Windows .ico of 256 colours, 16 to 256 pixels\n"
    "  --icon-png SIZE FILE  the icon as a PNG of SIZE x SIZE, SIZE a multiple of 32\n"
    "  --contact-sheet FILE  a PNG of all the artwork, enlarged, for people\n"
    "  --embed FILE          C++ source with the sheet (\"BMP\") and the icon (\"ICON\")\n"
    "                        for Resources::embedded()\n"
    "A fault in a source is reported as FILE:LINE: message, with exit code 1.\n";

// parseOptions lets in only multiples of 32 up to 1024, so main can divide the size by iconSize
// without a remainder.
struct IconPng {
  int size = 0;
  std::string path;
};

// An empty output path means that output was not asked for. When an option is repeated the last
// path wins, except for iconPngs, which collects every request.
struct Options {
  SheetTool::ArtworkFiles sources;
  std::string sheet;
  std::string ico;
  std::vector<IconPng> iconPngs;
  std::string contactSheet;
  std::string embed;
};

// Prints the reason itself before returning nothing, so the caller only has to add the usage text.
// Options that take one file differ only in the string that target points to; the shared code at
// the loop's end checks and stores the value.
std::optional<Options> parseOptions(int argumentCount, char** arguments) {
  Options options;
  for (int index = 1; index < argumentCount; ++index) {
    std::string_view option = arguments[index];
    int valuesLeft = argumentCount - index - 1;
    if (option == "--icon-png") {
      // The count is tested first so that neither argument is read past the end. parseNumber
      // limits the range and the remainder test below does the rest: 64 passes, 48 does not.
      std::optional<int> size =
          valuesLeft >= 2 ? SheetTool::parseNumber(arguments[index + 1], SheetTool::iconSize, 1024)
                          : std::nullopt;
      if (!size || *size % SheetTool::iconSize != 0) {
        std::fprintf(stderr, "sheettool: --icon-png takes a size (a multiple of 32) and a file\n");
        return std::nullopt;
      }
      options.iconPngs.push_back(IconPng{*size, arguments[index + 2]});
      // Steps over the size and the file; the loop's own increment steps over the option.
      index += 2;
      continue;
    }
    std::string* target = nullptr;
    if (option == "--palette") {
      target = &options.sources.palette;
    } else if (option == "--sprites") {
      target = &options.sources.sprites;
    } else if (option == "--font") {
      target = &options.sources.font;
    } else if (option == "--icon") {
      target = &options.sources.icon;
    } else if (option == "--sheet") {
      target = &options.sheet;
    } else if (option == "--ico") {
      target = &options.ico;
    } else if (option == "--contact-sheet") {
      target = &options.contactSheet;
    } else if (option == "--embed") {
      target = &options.embed;
    }
    // An unknown option is reported as such even when it is the last argument. The temporary
    // strings live until fprintf returns, so their c_str() pointers stay valid for the call.
    if (target == nullptr || valuesLeft < 1) {
      std::fprintf(stderr, "sheettool: %s\n",
                   target == nullptr ? ("unknown option " + std::string(option)).c_str()
                                     : (std::string(option) + " needs a file").c_str());
      return std::nullopt;
    }
    *target = arguments[++index];
  }
  // Checked after the loop, so the options may come in any order. A source given as an empty
  // string counts as missing.
  const SheetTool::ArtworkFiles& sources = options.sources;
  if (sources.palette.empty() || sources.sprites.empty() || sources.font.empty() ||
      sources.icon.empty()) {
    std::fprintf(stderr, "sheettool: --palette, --sprites, --font and --icon are all needed\n");
    return std::nullopt;
  }
  return options;
}

// A failed open, write or close leaves the stream in a failed state, so one test at the end covers
// all three. Binary mode keeps Windows from changing newline bytes inside the pictures.
bool writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered; a full disk may show only here, so the test must come
  // after it.
  file.close();
  if (!file) {
    std::fprintf(stderr, "sheettool: %s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  return writeFile(path,
                   std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// DIBitmap::saveFile reports nothing, so the file is read back: it must be
// the 14-byte file header followed by the packed bitmap.
bool saveSheet(const Morvane::DIBitmap& sheet, const std::vector<std::uint8_t>& packed,
               const std::string& path) {
  constexpr std::size_t fileHeaderSize = 14;
  sheet.saveFile(path.c_str());
  std::optional<std::string> written = SheetTool::readFile(path);
  // The sizes are compared before the bytes, so std::equal cannot run past the end of a short
  // file. Of the file header only the length is checked, not the content.
  if (!written || written->size() != fileHeaderSize + packed.size() ||
      !std::equal(packed.begin(), packed.end(),
                  reinterpret_cast<const std::uint8_t*>(written->data()) + fileHeaderSize)) {
    std::fprintf(stderr, "sheettool: %s: cannot be written\n", path.c_str());
    return false;
  }
  return true;
}

} // namespace

// All sources are read and parsed before the first output is opened, so a fault in a source leaves
// existing outputs untouched.
int main(int argumentCount, char** arguments) {
  // Recognised only as the sole argument; beside others, --help reaches parseOptions as an unknown
  // option and ends with usageFault.
  if (argumentCount == 2 && std::string_view(arguments[1]) == "--help") {
    std::fputs(usage.data(), stdout);
    return 0;
  }
  std::optional<Options> options = parseOptions(argumentCount, arguments);
  if (!options) {
    std::fputs(usage.data(), stderr);
    return usageFault;
  }
  SheetTool::SourceError error;
  std::optional<SheetTool::Artwork> artwork = SheetTool::readArtwork(options->sources, error);
  if (!artwork) {
    std::fprintf(stderr, "%s\n", error.text().c_str());
    return sourceFault;
  }

  // The sheet and the .ico are built whatever was requested, since --embed needs both and
  // saveSheet compares its file with packedSheet.
  Morvane::DIBitmap sheet;
  SheetTool::drawSheet(*artwork, sheet);
  std::vector<std::uint8_t> packedSheet = SheetTool::packedBitmap(sheet);
  std::vector<std::uint8_t> ico = SheetTool::encodeIco(artwork->icon, artwork->palette);
  bool written = true;
  if (!options->sheet.empty()) {
    // The write stands left of && here and below, so a failure in one output does not stop the
    // later ones from being tried. Swapping the operands would skip them.
    written = saveSheet(sheet, packedSheet, options->sheet) && written;
  }
  if (!options->ico.empty()) {
    written = writeFile(options->ico, ico) && written;
  }
  for (const IconPng& png : options->iconPngs) {
    // The factor is 1 to 32: a size of 128 gives 128 / 32 = 4. The rgba channels below keep the
    // transparency of index 0.
    SheetTool::RgbaImage picture =
        SheetTool::enlargedPicture(artwork->icon, artwork->palette, png.size / SheetTool::iconSize);
    written = writeFile(png.path, SheetTool::encodePng(picture, SheetTool::PngChannels::rgba,
                                                       SheetTool::DeflateMode::stored)) &&
              written;
  }
  if (!options->contactSheet.empty()) {
    written = writeFile(options->contactSheet,
                        SheetTool::encodePng(SheetTool::drawContactSheet(*artwork),
                                             SheetTool::PngChannels::rgb,
                                             SheetTool::DeflateMode::compressed)) &&
              written;
  }
  if (!options->embed.empty()) {
    // embeddingSource numbers its arrays by position, so the sheet becomes resource0 and the icon
    // resource1.
    std::vector<SheetTool::EmbeddedFile> files = {
        {"BMP", SheetTool::EmbeddedType::bitmap, packedSheet},
        {"ICON", SheetTool::EmbeddedType::iconGroup, ico},
    };
    written = writeFile(options->embed, SheetTool::embeddingSource(files)) && written;
  }
  return written ? 0 : sourceFault;
}
