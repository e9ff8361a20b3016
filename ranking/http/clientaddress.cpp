/*
 * Turns a connection's peer and its forwarding header into the text a client is counted by.
 * Addresses are first brought to one form, so that comparison with the proxy list and counting see
 * the same value. The header is then walked from its right end while the hops are trusted proxies,
 * and the address reached is reduced to its counting form.
 */
#include "ranking/http/clientaddress.h"

#include <boost/asio/ip/network_v6.hpp>

#include <algorithm>
#include <optional>

namespace Ranking {

namespace {

// An IPv4 address seen as ::ffff:a.b.c.d is the IPv4 address.
boost::asio::ip::address plain(const boost::asio::ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    // A dual-stack socket reports IPv4 peers in the mapped form, which would not compare equal to
    // the same address listed as IPv4.
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
  }
  return address;
}

std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  // Blank text has no first character to keep, so it is answered before the subtraction is used.
  return first == std::string_view::npos ? std::string_view()
                                         : text.substr(first, last - first + 1);
}

std::optional<boost::asio::ip::address> addressIn(std::string_view text) {
  boost::system::error_code error;
  // The overload with an error code reports unreadable text without throwing, so a malformed
  // header entry is an ordinary result here.
  const boost::asio::ip::address address = boost::asio::ip::make_address(std::string(text), error);
  if (error) {
    return std::nullopt;
  }
  return plain(address);
}

bool isPort(std::string_view text) {
  // One to five digits; the port itself is dropped, so its value is not looked at.
  return !text.empty() && text.size() <= 5 &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An entry of X-Forwarded-For, with its port or brackets if it has them.
std::optional<boost::asio::ip::address> forwardedAddress(std::string_view entry) {
  if (entry.starts_with('[')) {
    const std::size_t close = entry.find(']');
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view after = entry.substr(close + 1);
    // After the bracket there may be nothing or a colon and a port: "[2001:db8::7]:4444" passes,
    // "[2001:db8::7]x" does not.
    if (!after.empty() && !(after.starts_with(':') && isPort(after.substr(1)))) {
      return std::nullopt;
    }
    const std::optional<boost::asio::ip::address> address = addressIn(entry.substr(1, close - 1));
    return address && address->is_v6() ? address : std::nullopt;
  }
  // One colon: IPv4 with a port; more: IPv6 without brackets, so no port.
  const std::size_t colon = entry.find(':');
  if (colon != std::string_view::npos && entry.find(':', colon + 1) == std::string_view::npos) {
    if (!isPort(entry.substr(colon + 1))) {
      return std::nullopt;
    }
    const std::optional<boost::asio::ip::address> address = addressIn(entry.substr(0, colon));
    return address && address->is_v4() ? address : std::nullopt;
  }
  return addressIn(entry);
}

std::string counted(const boost::asio::ip::address& address) {
  if (address.is_v4()) {
    return address.to_string();
  }
  // canonical() clears the bits after the prefix; without it 2001:db8::7 and 2001:db8::8 would
  // give different texts, not both "2001:db8::/64".
  return boost::asio::ip::make_network_v6(address.to_v6(), 64).canonical().to_string();
}

} // namespace

std::string clientOfPeer(const boost::asio::ip::address& peer) {
  return counted(plain(peer));
}

bool ClientAddressRules::trusted(const boost::asio::ip::address& address) const {
  return std::find(trustedProxies.begin(), trustedProxies.end(), plain(address)) !=
         trustedProxies.end();
}

std::string ClientAddressRules::clientOf(const boost::asio::ip::address& peer,
                                         std::string_view forwardedFor) const {
  boost::asio::ip::address client = plain(peer);
  // Returns before the header is read, so what an untrusted peer writes there has no effect.
  if (!trusted(client)) {
    return clientOfPeer(client);
  }
  // From the right: each hop a trusted proxy appended; the first one that
  // is not a trusted proxy is as far as the chain can be believed.
  while (!forwardedFor.empty()) {
    const std::size_t comma = forwardedFor.rfind(',');
    const std::string_view hop =
        trimmed(comma == std::string_view::npos ? forwardedFor : forwardedFor.substr(comma + 1));
    forwardedFor =
        comma == std::string_view::npos ? std::string_view() : forwardedFor.substr(0, comma);
    const std::optional<boost::asio::ip::address> address = forwardedAddress(hop);
    if (!address) {
      return std::string(hop);
    }
    client = *address;
    if (!trusted(client)) {
      break;
    }
  }
  return counted(client);
}

} // namespace Ranking
