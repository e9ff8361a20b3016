/*
 * Decides on each new connection by counting what its client already holds, and makes room in a
 * full server by dropping one of the largest holder's. Two maps, from client to ids and from id to
 * client, change together on admission and release, so each id in one is in the other.
 */
#include "ranking/http/connectionlimits.h"

#include "ranking/http/clientaddress.h"

#include <algorithm>

namespace Ranking {

ConnectionLimits::Admission
ConnectionLimits::admit(std::uint64_t id, const boost::asio::ip::address& peer, bool trustedProxy) {
  const Client client = clientOfPeer(peer);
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
    // A holder of 3 gives way to a client holding 2, but not to one holding 3, so equals cannot
    // keep displacing each other.
    if (largest == byClient.end() || largest->second.size() <= held) {
      return admission;
    }
    // The id is copied first, because release may erase the set it is read from.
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
