// The resource registry: lookup by type and case-insensitive name.
#include "platform/common/resourceregistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Platform::ResourceType;

namespace {

std::vector<std::uint8_t> bytesOf(std::span<const std::uint8_t> span) {
  return {span.begin(), span.end()};
}

} // namespace

TEST(ResourceRegistry, FindsByNameWithoutRegardToCase) {
  PlatformCommon::ResourceRegistry registry;
  std::vector<std::uint8_t> sheet{1, 2, 3};
  registry.add("BMP", ResourceType::bitmap, sheet);
  sheet[0] = 9; // the registry holds its own copy
  for (const char* name : {"BMP", "bmp", "bMp"}) {
    EXPECT_EQ(bytesOf(registry.find(name, ResourceType::bitmap)),
              (std::vector<std::uint8_t>{1, 2, 3}))
        << name;
  }
}

TEST(ResourceRegistry, AbsentNamesAndOtherTypesFindNothing) {
  PlatformCommon::ResourceRegistry registry;
  registry.add("ICON", ResourceType::iconGroup, std::vector<std::uint8_t>{4});
  EXPECT_TRUE(registry.find("ICON", ResourceType::bitmap).empty());
  EXPECT_TRUE(registry.find("ICONS", ResourceType::iconGroup).empty());
  EXPECT_TRUE(registry.find(nullptr, ResourceType::iconGroup).empty());
  registry.clear();
  EXPECT_TRUE(registry.find("icon", ResourceType::iconGroup).empty());
}

TEST(ResourceRegistry, SameNameAndTypeAgainReplacesAndOthersStay) {
  PlatformCommon::ResourceRegistry registry;
  registry.add("bmp", ResourceType::bitmap, std::vector<std::uint8_t>{1});
  registry.add("icon", ResourceType::iconGroup, std::vector<std::uint8_t>{2});
  const std::span<const std::uint8_t> icon = registry.find("icon", ResourceType::iconGroup);
  registry.add("BMP", ResourceType::bitmap, std::vector<std::uint8_t>{5, 6});
  for (int i = 0; i < 40; ++i) {
    registry.add(("extra" + std::to_string(i)).c_str(), ResourceType::bitmap,
                 std::vector<std::uint8_t>{3});
  }
  EXPECT_EQ(bytesOf(registry.find("bmp", ResourceType::bitmap)), (std::vector<std::uint8_t>{5, 6}));
  // Bytes found once stay valid while other resources are added.
  EXPECT_EQ(bytesOf(icon), std::vector<std::uint8_t>{2});
}
