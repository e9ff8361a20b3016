#include "ranking/http/serverlog.h"

#include <cerrno>
#include <string>
#include <unistd.h>

namespace Ranking {

void logLine(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  for (const char c : text) {
    line.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
  }
  line.erase(line.find_last_not_of(' ') + 1);
  line.push_back('\n');
  // One write(2) for the whole line (stdio and iostreams cut it where their
  // buffers end); the rest again only if the kernel took less.
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDERR_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

} // namespace Ranking
