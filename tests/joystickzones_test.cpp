// The joystick zones a recording keeps: for ranges as systems report them,
// sane or not, a position's representative compares with the thresholds
// exactly as the position does, and every position of a zone has the same
// one.
#include "framework/joystickzones.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>
#include <vector>

namespace {

using Morvane::JoystickZones::AxisThresholds;
using Morvane::JoystickZones::representative;
using Morvane::JoystickZones::thresholdsOf;

struct AxisRange {
  const char* name;
  unsigned minimum;
  unsigned maximum;
};

class JoystickZonesTest : public testing::TestWithParam<AxisRange> {};

TEST_P(JoystickZonesTest, EachZoneHasOneRepresentativeThatComparesAsItsPositions) {
  const AxisThresholds thresholds = thresholdsOf(GetParam().minimum, GetParam().maximum);
  // The positions around each threshold and each end.
  std::vector<unsigned> positions = {
      0, 1, UINT_MAX - 1, UINT_MAX, GetParam().minimum, GetParam().maximum};
  for (const unsigned threshold : {thresholds.low, thresholds.high}) {
    for (const unsigned offset : {-2u, -1u, 0u, 1u, 2u}) {
      positions.push_back(threshold + offset);
    }
  }
  std::map<std::pair<bool, bool>, unsigned> representatives;
  for (const unsigned position : positions) {
    const std::pair<bool, bool> zone = {position<thresholds.low, position> thresholds.high};
    const unsigned chosen = representative(position, thresholds);
    EXPECT_EQ(chosen < thresholds.low, zone.first) << position;
    EXPECT_EQ(chosen > thresholds.high, zone.second) << position;
    const auto [known, added] = representatives.emplace(zone, chosen);
    EXPECT_EQ(known->second, chosen) << position << " in a zone of " << known->second;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, JoystickZonesTest,
    testing::Values(AxisRange{"full", 0, 65535}, AxisRange{"offset", 100, 400},
                    AxisRange{"narrow", 7, 9}, AxisRange{"single_position", 5, 5},
                    AxisRange{"widest", 0, UINT_MAX}, AxisRange{"reversed", 400, 100}),
    [](const testing::TestParamInfo<AxisRange>& info) { return info.param.name; });

} // namespace
