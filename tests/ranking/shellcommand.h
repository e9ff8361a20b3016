// Running the deployment's shell scripts from the ranking's tests.
#pragma once

#include <filesystem>
#include <string>

namespace RankingTests {

// Runs COMMAND through the shell and gives back its output without the last
// line break; std::runtime_error when it fails.
std::string runCommand(const std::string& command);

// TEXT as one word of a shell command.
std::string shellQuoted(const std::string& text);

// A new empty folder under the temporary folder; the caller removes it.
std::filesystem::path makeScratchFolder(const std::string& prefix);

} // namespace RankingTests
