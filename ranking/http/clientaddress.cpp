#include "ranking/http/clientaddress.h"

#include <algorithm>

namespace Ranking {

namespace {

// An IPv4 address seen as ::ffff:a.b.c.d is the IPv4 address.
boost::asio::ip::address plain(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  return first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, last - first + 1);
}

} // namespace

bool ClientAddressRules::trusted(const boost::asio::ip::address& address) const {
  return std::find(trustedProxies.begin(), trustedProxies.end(), plain(address)) !=
         trustedProxies.end();
}

std::string ClientAddressRules::clientOf(const boost::asio::ip::address& peer,
                                         std::string_view forwardedFor) const {
  boost::asio::ip::address client = plain(peer);
  if (!trusted(client)) {
    return client.to_string();
  }
  // From the right: each hop a trusted proxy appended; the first one that
  // is not a trusted proxy is as far as the chain can be believed.
  while (!forwardedFor.empty()) {
    const std::size_t comma = forwardedFor.rfind(',');
    const std::string_view hop =
        trimmed(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    forwardedFor =
        comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(hop), error);
    if (error) {
      break;
    }
    client = plain(address);
    if (!trusted(client)) {
      break;
    }
  }
  return client.to_string();
}

} // namespace Ranking
