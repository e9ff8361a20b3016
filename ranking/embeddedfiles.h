// The server's own files (page templates, style sheet, icon, schema
// migrations), compiled in at build time so that the program is one file.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace Ranking {

struct EmbeddedFile {
  // The path below ranking/ in the source tree, e.g. "pages/templates/ranking.html".
  std::string_view name;
  std::string_view bytes;
};

const std::vector<EmbeddedFile>& embeddedFiles();
std::optional<std::string_view> embeddedFile(std::string_view name);

} // namespace Ranking
