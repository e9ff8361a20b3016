// What went wrong in a source file, and where, for the message the tool
// prints.
#pragma once

#include <string>

namespace SheetTool {

struct SourceError {
  std::string file;
  int line = 0; // 1-based; 0 when the fault is not on one line
  std::string message;

  // "file:line: message", or "file: message" without a line.
  std::string text() const;
};

} // namespace SheetTool
