// A network of the test process's own (a new network namespace, which the
// servers it starts share), with its loopback up and whole IPv6 prefixes
// routed to it, so that one test can be clients of several addresses and
// /64s and nothing it does reaches the machine's own network.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace RankingTests {

// Enters a new network namespace in which each prefix of `localPrefixes`
// (such as "2001:db8:1::/64") is this machine's; a client may bind to any
// address in them. Gives why not when the system does not permit a network
// namespace (not root); std::runtime_error when it does but the routes
// cannot be made.
std::optional<std::string> enterPrivateNetwork(const std::vector<std::string>& localPrefixes);

} // namespace RankingTests
