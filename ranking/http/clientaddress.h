// Whose request it is, for the rate limit: the peer of the connection, or,
// when that peer is one of the reverse proxies this server was told to
// trust, the client the proxy names in X-Forwarded-For. A forwarded header
// from anyone else is ignored, so no client can pass for another. An IPv6
// client is its /64, the block one home or one host is given, so that one
// subscriber counts once however many addresses it takes.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace Ranking {

// The client a peer counts as by its address alone: an IPv4 address (also
// when it comes as ::ffff:a.b.c.d) or an IPv6 /64 ("2001:db8::/64"). The
// rate limit and the connections kept per client both count by it.
std::string clientOfPeer(const boost::asio::ip::address& peer);

class ClientAddressRules {
public:
  explicit ClientAddressRules(std::vector<boost::asio::ip::address> trustedProxies = {})
      : trustedProxies(std::move(trustedProxies)) {}

  // forwardedFor: the X-Forwarded-For header's value(s), empty when absent.
  // The last entry in it that is not a trusted proxy is the client's, read
  // as proxies write it (203.0.113.7, 203.0.113.7:4444, 2001:db8::7,
  // [2001:db8::7], [2001:db8::7]:4444); an entry that is no address is the
  // client by its text, never the proxy. Without the header the peer is the
  // client. The result: an IPv4 address, an IPv6 /64 ("2001:db8::/64") or
  // that text.
  std::string clientOf(const boost::asio::ip::address& peer, std::string_view forwardedFor) const;

  // Whether the address is one of the trusted proxies.
  bool trusted(const boost::asio::ip::address& address) const;

private:
  std::vector<boost::asio::ip::address> trustedProxies;
};

} // namespace Ranking
