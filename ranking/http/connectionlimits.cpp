#include "ranking/http/connectionlimits.h"

#include <algorithm>

namespace Ranking {

ConnectionLimits::Client ConnectionLimits::clientOf(const boost::asio::ip::address& peer) {
  Client client{};
  if (peer.is_v6() && !peer.to_v6().is_v4_mapped()) {
    // The /64: the network part only.
    const auto bytes = peer.to_v6().to_bytes();
    std::copy_n(bytes.begin(), 8, client.begin());
    // The family in the last byte, so that no /64 passes for an IPv4 address.
    client[15] = 6;
    return client;
  }
  const auto bytes =
      peer.is_v4()
          ? peer.to_v4().to_bytes()
          : boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, peer.to_v6()).to_bytes();
  std::copy(bytes.begin(), bytes.end(), client.begin());
  client[15] = 4;
  return client;
}

ConnectionLimits::Admission
ConnectionLimits::admit(std::uint64_t id, const boost::asio::ip::address& peer, bool trustedProxy) {
  const Client client = clientOf(peer);
  const auto own = byClient.find(client);
  const std::size_t held = own == byClient.end() ? 0 : own->second.size();
  Admission admission;
  if (held >= maximumPerClient && !trustedProxy) {
    return admission;
  }
  if (clientOfConnection.size() >= maximum) {
    // Only when full: a walk over the clients, at most `maximum` of them.
    const auto largest =
        std::max_element(byClient.begin(), byClient.end(), [](const auto& a, const auto& b) {
          return a.second.size() < b.second.size();
        });
    if (largest == byClient.end() || largest->second.size() <= held) {
      return admission;
    }
    admission.evicted = *largest->second.begin();
    release(*admission.evicted);
  }
  byClient[client].insert(id);
  clientOfConnection.emplace(id, client);
  admission.admitted = true;
  return admission;
}

void ConnectionLimits::release(std::uint64_t id) {
  const auto found = clientOfConnection.find(id);
  if (found == clientOfConnection.end()) {
    return;
  }
  const auto client = byClient.find(found->second);
  client->second.erase(id);
  if (client->second.empty()) {
    byClient.erase(client);
  }
  clientOfConnection.erase(found);
}

} // namespace Ranking
