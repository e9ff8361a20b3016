/*
 * Finds a compiled-in file by exact name with a linear search; an empty file still gives a value,
 * while an unknown name gives none.
 */
#include "ranking/embeddedfiles.h"

#include <algorithm>

namespace Ranking {

std::optional<std::string_view> embeddedFile(std::string_view name) {
  const std::vector<EmbeddedFile>& files = embeddedFiles();
  const auto found = std::find_if(files.begin(), files.end(),
                                  [name](const EmbeddedFile& file) { return file.name == name; });
  if (found == files.end()) {
    return std::nullopt;
  }
  return found->bytes;
}

} // namespace Ranking
