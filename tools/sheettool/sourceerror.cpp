/*
 * Builds the printed message, leaving out a line number below 1.
 */
#include "tools/sheettool/sourceerror.h"

namespace SheetTool {

std::string SourceError::text() const {
  if (line > 0) {
    return file + ":" + std::to_string(line) + ": " + message;
  }
  return file + ": " + message;
}

} // namespace SheetTool
