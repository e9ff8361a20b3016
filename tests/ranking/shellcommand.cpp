/*
 * Runs shell commands and prepares what they need: quoted arguments and unique folders. A
 * command's standard output is read to its end before its exit status is checked, so a failure's
 * message can include it.
 */
#include "tests/ranking/shellcommand.h"

#include <cstdio>
#include <random>
#include <stdexcept>

namespace RankingTests {

std::string runCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    throw std::runtime_error("cannot run " + command);
  }
  std::string output;
  // An int keeps EOF distinct from the byte 0xFF.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    output += static_cast<char>(c);
  }
  if (pclose(pipe) != 0) {
    throw std::runtime_error(command + " failed: " + output);
  }
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::filesystem::path makeScratchFolder(const std::string& prefix) {
  std::random_device entropy;
  std::filesystem::path folder;
  do {
    folder = std::filesystem::temp_directory_path() /
             (prefix + std::to_string(entropy()) + std::to_string(entropy()));
  } while (!std::filesystem::create_directory(folder));
  return folder;
}

} // namespace RankingTests
