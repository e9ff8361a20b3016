// Whose request it is, for the rate limit: the peer of the connection, or,
// when that peer is one of the reverse proxies this server was told to
// trust, the client the proxy names in X-Forwarded-For. A forwarded header
// from anyone else is ignored, so no client can pass for another.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace Ranking {

class ClientAddressRules {
public:
  explicit ClientAddressRules(std::vector<boost::asio::ip::address> trustedProxies = {})
      : trustedProxies(std::move(trustedProxies)) {}

  // forwardedFor: the X-Forwarded-For header's value(s), empty when absent.
  // The last address in it that is not a trusted proxy is the client's; when
  // the header is missing or unreadable the peer is.
  std::string clientOf(const boost::asio::ip::address& peer, std::string_view forwardedFor) const;

  // Whether the address is one of the trusted proxies.
  bool trusted(const boost::asio::ip::address& address) const;

private:
  std::vector<boost::asio::ip::address> trustedProxies;
};

} // namespace Ranking
