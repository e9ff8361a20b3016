// Which connections the server keeps: the clients counted by address and
// IPv6 /64, the limit per client, and the room kept for a smaller holder
// when the server is full.
#include "ranking/http/connectionlimits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// One row: a server filled with the held connections, then a single newcomer and what must become
// of it.
struct Arrival {
  const char* name;
  std::size_t maximum;
  // Can refuse a client while the server has plenty of room: in the first row 2 of 10 places are
  // taken and the third connection of that client is still turned away.
  std::size_t maximumPerClient;
  std::vector<std::string> held; // admitted first, with ids 0, 1, ...
  std::string newcomer;
  bool trustedProxy; // the newcomer and the held ones alike
  bool admitted;
  // The id of the held connection that has to go, which is its index in held. Being optional, it
  // keeps "connection 0 goes" apart from "nobody goes".
  std::optional<std::uint64_t> evicted;

  // GoogleTest finds this friend by the argument's type and prints the row's name when a case
  // fails.
  friend void PrintTo(const Arrival& row, std::ostream* out) { *out << row.name; }
};

class ConnectionLimitsTest : public testing::TestWithParam<Arrival> {};

TEST_P(ConnectionLimitsTest, KeepsOrRefusesTheNewcomer) {
  const Arrival& arrival = GetParam();
  Ranking::ConnectionLimits limits(arrival.maximum, arrival.maximumPerClient);
  // Ids are given out in order of arrival, so a lower id is an older connection. After the loop id
  // is the number of held connections, which is the newcomer's own.
  std::uint64_t id = 0;
  for (const std::string& address : arrival.held) {
    // A row makes sense only if all its held connections get in, so held must fit both limits;
    // otherwise the test stops here and the newcomer is not tried.
    ASSERT_TRUE(
        limits.admit(id++, boost::asio::ip::make_address(address), arrival.trustedProxy).admitted);
  }
  const Ranking::ConnectionLimits::Admission admission =
      limits.admit(id, boost::asio::ip::make_address(arrival.newcomer), arrival.trustedProxy);
  EXPECT_EQ(admission.admitted, arrival.admitted);
  // Checked apart from admission, since a newcomer can get in with or without another having to
  // leave.
  EXPECT_EQ(admission.evicted, arrival.evicted);
}

INSTANTIATE_TEST_SUITE_P(Clients, ConnectionLimitsTest,
                         testing::Values(Arrival{"OneSlash64CountsAsOneClient",
                                                 10,
                                                 2,
                                                 {"2001:db8:1:2::1", "2001:db8:1:2::ffff"},
                                                 "2001:db8:1:2:abcd::9",
                                                 false,
                                                 false,
                                                 std::nullopt},
                                         Arrival{"AnotherSlash64IsAnotherClient",
                                                 10,
                                                 2,
                                                 {"2001:db8:1:2::1", "2001:db8:1:2::ffff"},
                                                 "2001:db8:1:3::1",
                                                 false,
                                                 true,
                                                 std::nullopt},
                                         Arrival{"IPv4AddressesAreApart",
                                                 10,
                                                 2,
                                                 {"192.0.2.1", "192.0.2.1"},
                                                 "192.0.2.2",
                                                 false,
                                                 true,
                                                 std::nullopt},
                                         Arrival{"AMappedIPv4AddressIsTheSame",
                                                 10,
                                                 2,
                                                 {"192.0.2.1", "192.0.2.1"},
                                                 "::ffff:192.0.2.1",
                                                 false,
                                                 false,
                                                 std::nullopt},
                                         Arrival{"ATrustedProxyHasNoLimitOfItsOwn",
                                                 10,
                                                 1,
                                                 {"192.0.2.1"},
                                                 "192.0.2.1",
                                                 true,
                                                 true,
                                                 std::nullopt},
                                         Arrival{"FullTheLargestHoldersOldestMakesRoom",
                                                 3,
                                                 3,
                                                 {"192.0.2.9", "192.0.2.1", "192.0.2.1"},
                                                 "192.0.2.2",
                                                 false,
                                                 true,
                                                 1},
                                         Arrival{"FullASmallerHolderGetsIn",
                                                 3,
                                                 3,
                                                 {"192.0.2.1", "192.0.2.1", "192.0.2.2"},
                                                 "192.0.2.2",
                                                 false,
                                                 true,
                                                 0},
                                         Arrival{"FullAnEqualHolderWaits",
                                                 2,
                                                 2,
                                                 {"192.0.2.1", "192.0.2.2"},
                                                 "192.0.2.1",
                                                 false,
                                                 false,
                                                 std::nullopt},
                                         Arrival{"FullANewAddressGetsIn",
                                                 2,
                                                 2,
                                                 {"192.0.2.1", "192.0.2.2"},
                                                 "192.0.2.3",
                                                 false,
                                                 true,
                                                 0}),
                         [](const testing::TestParamInfo<Arrival>& info) {
                           // The name becomes part of the test's name, so it must be unique in the
                           // table and hold only letters, digits and underscores.
                           return info.param.name;
                         });

// The refused connection in the middle must leave no trace. Had id 1 been counted, releasing id 0
// would still leave the client at its limit of 1, and id 2 would be refused as well.
TEST(ConnectionLimits, AReleasedConnectionLeavesRoom) {
  // With room for ten in all, only the limit of one per client can decide here.
  Ranking::ConnectionLimits limits(10, 1);
  const auto address = boost::asio::ip::make_address("2001:db8::1");
  ASSERT_TRUE(limits.admit(0, address, false).admitted);
  EXPECT_FALSE(limits.admit(1, address, false).admitted);
  // Only the id is passed, so the limits themselves have to know which client it was counted for.
  limits.release(0);
  EXPECT_TRUE(limits.admit(2, address, false).admitted);
}

} // namespace
