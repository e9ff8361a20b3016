// The resource registry: lookup by type and case-insensitive name.
#include "platform/emulated/resourceregistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Platform::ResourceType;

namespace {

// A std::span has no equality operator, so the bytes are copied into a vector that EXPECT_EQ can
// compare and print.
std::vector<std::uint8_t> bytesOf(std::span<const std::uint8_t> span) {
  return {span.begin(), span.end()};
}

} // namespace

TEST(ResourceRegistry, FindsByNameWithoutRegardToCase) {
  Emulated::ResourceRegistry registry;
  std::vector<std::uint8_t> sheet{1, 2, 3};
  // Registered in capitals; the loop below asks in capitals, small letters and a mixture.
  registry.add("BMP", ResourceType::bitmap, sheet);
  sheet[0] = 9; // the registry holds its own copy
  for (const char* name : {"BMP", "bmp", "bMp"}) {
    EXPECT_EQ(bytesOf(registry.find(name, ResourceType::bitmap)),
              (std::vector<std::uint8_t>{1, 2, 3}))
        << name;
  }
}

TEST(ResourceRegistry, AbsentNamesAndOtherTypesFindNothing) {
  Emulated::ResourceRegistry registry;
  registry.add("ICON", ResourceType::iconGroup, std::vector<std::uint8_t>{4});
  // Three ways to miss: the right name with another type, a name that merely begins with a
  // registered one, and a null name. Each gives an empty span.
  EXPECT_TRUE(registry.find("ICON", ResourceType::bitmap).empty());
  EXPECT_TRUE(registry.find("ICONS", ResourceType::iconGroup).empty());
  EXPECT_TRUE(registry.find(nullptr, ResourceType::iconGroup).empty());
  // The lookup after this would succeed without clear(), since the spelling in small letters also
  // matches "ICON".
  registry.clear();
  EXPECT_TRUE(registry.find("icon", ResourceType::iconGroup).empty());
}

TEST(ResourceRegistry, SameNameAndTypeAgainReplacesAndOthersStay) {
  Emulated::ResourceRegistry registry;
  registry.add("bmp", ResourceType::bitmap, std::vector<std::uint8_t>{1});
  registry.add("icon", ResourceType::iconGroup, std::vector<std::uint8_t>{2});
  // Taken before the 41 calls of add() that follow and read after them. If the registry moved its
  // bytes while growing or replacing, this span would dangle.
  const std::span<const std::uint8_t> icon = registry.find("icon", ResourceType::iconGroup);
  // Differs from the first entry only in case, so it must take that entry's place rather than
  // stand beside it.
  registry.add("BMP", ResourceType::bitmap, std::vector<std::uint8_t>{5, 6});
  for (int i = 0; i < 40; ++i) {
    registry.add(("extra" + std::to_string(i)).c_str(), ResourceType::bitmap,
                 std::vector<std::uint8_t>{3});
  }
  EXPECT_EQ(bytesOf(registry.find("bmp", ResourceType::bitmap)), (std::vector<std::uint8_t>{5, 6}));
  // Bytes found once stay valid while other resources are added.
  EXPECT_EQ(bytesOf(icon), std::vector<std::uint8_t>{2});
}

TEST(ResourceRegistry, LastingBytesAreFoundInPlaceAndReplaceOrAreReplacedLikeCopies) {
  // Static, because addLasting() makes no copy: the bytes have to outlive every lookup in the
  // registry.
  static constexpr std::uint8_t compiledIn[] = {7, 8, 9};
  Emulated::ResourceRegistry registry;
  registry.addLasting("BMP", ResourceType::bitmap, compiledIn);
  registry.add("icon", ResourceType::iconGroup, std::vector<std::uint8_t>{2});
  // Enough further entries to make the registry's storage grow between registering "BMP" and
  // looking it up.
  for (int i = 0; i < 40; ++i) {
    registry.addLasting(("extra" + std::to_string(i)).c_str(), ResourceType::bitmap, compiledIn);
  }
  const std::span<const std::uint8_t> found = registry.find("bmp", ResourceType::bitmap);
  // Compares addresses, not contents: equal bytes at another address would mean a copy was made.
  EXPECT_EQ(found.data(), compiledIn); // no copy
  EXPECT_EQ(found.size(), sizeof compiledIn);
  EXPECT_EQ(bytesOf(registry.find("icon", ResourceType::iconGroup)), std::vector<std::uint8_t>{2});

  // A copied resource replaces a lasting one. Changing the vector afterwards must not show, so the
  // entry has also switched to owning its bytes.
  std::vector<std::uint8_t> registered{5, 6};
  registry.add("bmp", ResourceType::bitmap, registered);
  registered[0] = 0;
  EXPECT_EQ(bytesOf(registry.find("BMP", ResourceType::bitmap)), (std::vector<std::uint8_t>{5, 6}));
  // The other direction: a lasting resource replaces a copied one, and the lookup then leads to
  // the static array itself.
  registry.addLasting("ICON", ResourceType::iconGroup, compiledIn);
  EXPECT_EQ(registry.find("icon", ResourceType::iconGroup).data(), compiledIn);
}
