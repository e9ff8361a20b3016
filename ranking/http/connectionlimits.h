// Which connections the server keeps, so that no client can take it from
// the others: each client (an IPv4 address, or an IPv6 /64, which one home
// or one virtual machine gets whole) holds at most so many connections, and
// when the server is full a client holding fewer than the largest holder
// still gets in, in place of that holder's oldest connection. A trusted
// reverse proxy, which carries every client's connections, has no limit of
// its own. Not locked:
// the server calls it under its own lock.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>

namespace Ranking {

class ConnectionLimits {
public:
  ConnectionLimits(std::size_t maximum, std::size_t maximumPerClient)
      : maximum(maximum), maximumPerClient(maximumPerClient) {}

  struct Admission {
    bool admitted = false;
    // The connection to close to make room for this one.
    std::optional<std::uint64_t> evicted;
  };

  // Whether connection `id` from `peer` may stay; an admitted connection
  // counts until released, an evicted one no longer does.
  Admission admit(std::uint64_t id, const boost::asio::ip::address& peer, bool trustedProxy);
  void release(std::uint64_t id);

private:
  // As clientOfPeer (clientaddress.h) names it.
  using Client = std::string;

  std::size_t maximum;
  std::size_t maximumPerClient;
  // Ids grow with time, so each set begins with the oldest connection.
  std::map<Client, std::set<std::uint64_t>> byClient;
  std::unordered_map<std::uint64_t, Client> clientOfConnection;
};

} // namespace Ranking
