// One run of the replay verifier (rukato-verify-replay) on one replay, kept
// apart from the server: a process of its own in a process group of its own,
// with an empty environment, a new scratch folder as its working folder
// (removed after it), no descriptor but its standard input (the replay),
// output and error, limits on processor time, address space, open files and
// written files (none), and killed with its group at a deadline. Its output
// is read to a few hundred bytes at most.
//
// The verifier prints "score N" and exits with 0 for a valid replay that ends
// in Game Over with score N; it exits with 1 and one line of reason on its
// standard error otherwise. Anything else (a crash, a limit reached, other
// output) is its failure on this replay, which refuses the replay too.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Ranking {

struct VerifierLimits {
  std::filesystem::path program;
  std::chrono::seconds processorTime{30};
  // Address space; 0 leaves it unlimited (for builds whose sanitizers
  // reserve terabytes of it).
  std::size_t memoryBytes = std::size_t{512} << 20;
  // Wall-clock time from the start to the end of the run.
  std::chrono::milliseconds deadline{60'000};
  // Where each run's scratch folder is made.
  std::filesystem::path scratchParent = std::filesystem::temp_directory_path();
};

struct VerifierVerdict {
  // The score the replay ends with, when it is valid.
  std::optional<std::uint32_t> score;
  // Why not, in a sentence for the player, when it is not.
  std::string refusal;
  // Stopped by STOPPING before its end: no verdict on the replay.
  bool interrupted = false;
};

// std::runtime_error when the process cannot be started at all (no scratch
// folder, no process left): a fault of the server, not of the replay. When
// STOPPING becomes true (the server stops), the run is killed within a
// second.
VerifierVerdict runVerifier(const VerifierLimits& limits, const std::string& replay,
                            const std::atomic<bool>* stopping = nullptr);

} // namespace Ranking
