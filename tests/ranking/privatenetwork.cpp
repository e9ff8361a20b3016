/*
 * Moves the calling thread into a new network namespace, then one shell command raises loopback
 * and adds the routes.
 */
#include "tests/ranking/privatenetwork.h"

#include "tests/ranking/shellcommand.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

namespace RankingTests {

std::optional<std::string> enterPrivateNetwork(const std::vector<std::string>& localPrefixes) {
  if (unshare(CLONE_NEWNET) != 0) {
    return std::string("a network namespace of the test's own is not permitted here: ") +
           std::strerror(errno);
  }
  std::string command = "ip link set lo up";
  for (const std::string& prefix : localPrefixes) {
    // With && a failed step skips the rest and fails the whole command.
    command += " && ip -6 route add local " + shellQuoted(prefix) + " dev lo";
  }
  runCommand(command);
  return std::nullopt;
}

} // namespace RankingTests
