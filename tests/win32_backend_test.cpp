// The Win32 backend's calls that need no screen, on the real Windows API
// (under Wine on the build machine): the program's own resources as the
// resource compiler stored them, the durable file replace on real files,
// the clock and the joystick calls.
#include "filefaults.h"
#include "platform/platform.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

Bytes fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const fs::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::string> namesIn(const fs::path& directory) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  return names;
}

// The resources of this test program: the same script as the game's.
constexpr Platform::InstanceHandle thisProgram = nullptr;

} // namespace

class BitmapResourceNames : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(AnyCase, BitmapResourceNames, testing::Values("BMP", "bmp", "Bmp"));

TEST_P(BitmapResourceNames, FindTheSheetAsAPackedDib) {
  const std::span<const std::uint8_t> sheet =
      Platform::findResource(thisProgram, GetParam(), Platform::ResourceType::bitmap);
  ASSERT_EQ(sheet.size(), 33832u);
  EXPECT_EQ(littleEndian32(sheet, 0), 40u);  // biSize
  EXPECT_EQ(littleEndian32(sheet, 4), 512u); // biWidth
  EXPECT_EQ(littleEndian32(sheet, 8), 64u);  // biHeight
  EXPECT_EQ(littleEndian16(sheet, 14), 8u);  // biBitCount
  EXPECT_EQ(littleEndian32(sheet, 16), 0u);  // BI_RGB
  EXPECT_EQ(sheet.data(),
            Platform::findResource(thisProgram, "BMP", Platform::ResourceType::bitmap).data());
}

TEST(IconResource, IsOneGroupFoundByAnyCase) {
  for (const char* name : {"ICON", "icon"}) {
    const std::span<const std::uint8_t> group =
        Platform::findResource(thisProgram, name, Platform::ResourceType::iconGroup);
    // GRPICONDIR: reserved 0, type 1 (icon), one entry of 14 bytes.
    ASSERT_EQ(group.size(), 6u + 14u) << name;
    EXPECT_EQ(littleEndian16(group, 0), 0u);
    EXPECT_EQ(littleEndian16(group, 2), 1u);
    EXPECT_EQ(littleEndian16(group, 4), 1u);
    EXPECT_EQ(group[6], 32u) << "width";
    EXPECT_EQ(group[7], 32u) << "height";
  }
}

TEST(Resources, OfAnotherTypeOrNameAreNotFound) {
  EXPECT_TRUE(Platform::findResource(thisProgram, "ICON", Platform::ResourceType::bitmap).empty());
  EXPECT_TRUE(
      Platform::findResource(thisProgram, "BMP", Platform::ResourceType::iconGroup).empty());
  EXPECT_TRUE(Platform::findResource(thisProgram, "BMPX", Platform::ResourceType::bitmap).empty());
  EXPECT_TRUE(Platform::findResource(thisProgram, nullptr, Platform::ResourceType::bitmap).empty());
}

class ReplaceFile : public testing::Test {
protected:
  ScratchDirectory scratch;
  const Bytes oldBytes{'o', 'l', 'd', 0, 0xFF};
  const Bytes newBytes{0, 'n', 'e', 'w', 0x0D, 0x0A, 0x1A, 7};
};

TEST_F(ReplaceFile, WritesANewFileExactly) {
  // CR, LF and Ctrl-Z pass unchanged: nothing is written in text mode.
  EXPECT_TRUE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
  EXPECT_EQ(namesIn("."), std::vector<std::string>{"rukato.dat"});
}

TEST_F(ReplaceFile, ReplacesAnExistingFileOfAnySize) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{200000}}) {
    writeBytes("rukato.dat", oldBytes);
    Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index) {
      bytes[index] = static_cast<std::uint8_t>(index * 7 + 3);
    }
    EXPECT_TRUE(Platform::replaceFile("rukato.dat", bytes)) << size;
    EXPECT_EQ(fileBytes("rukato.dat"), bytes) << size;
    EXPECT_EQ(namesIn("."), std::vector<std::string>{"rukato.dat"}) << size;
  }
}

TEST_F(ReplaceFile, TakesPathsWithEitherSeparator) {
  fs::create_directory("saves");
  EXPECT_TRUE(Platform::replaceFile("saves/a.dat", newBytes));
  EXPECT_TRUE(Platform::replaceFile("saves\\b.dat", oldBytes));
  EXPECT_EQ(fileBytes("saves/a.dat"), newBytes);
  EXPECT_EQ(fileBytes("saves/b.dat"), oldBytes);
  EXPECT_EQ(namesIn("saves").size(), 2u);
}

TEST_F(ReplaceFile, FailsWithoutATouchInAMissingDirectory) {
  EXPECT_FALSE(Platform::replaceFile("missing/rukato.dat", newBytes));
  EXPECT_FALSE(fs::exists("missing"));
  EXPECT_TRUE(namesIn(".").empty());
}

TEST_F(ReplaceFile, LeavesADirectoryOfThatNameAlone) {
  fs::create_directory("rukato.dat");
  EXPECT_FALSE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_TRUE(fs::is_directory("rukato.dat"));
  EXPECT_EQ(namesIn("."), std::vector<std::string>{"rukato.dat"});
}

// Another program holding the file open (a virus scanner, an editor) makes
// the move fail; the old file and nothing else stays.
TEST_F(ReplaceFile, KeepsAFileThatIsOpenElsewhere) {
  writeBytes("rukato.dat", oldBytes);
  {
    std::ifstream reader("rukato.dat", std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    EXPECT_FALSE(Platform::replaceFile("rukato.dat", newBytes));
  }
  EXPECT_EQ(fileBytes("rukato.dat"), oldBytes);
  EXPECT_EQ(namesIn("."), std::vector<std::string>{"rukato.dat"});
  EXPECT_TRUE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
}

class ReplaceFileFaults : public ReplaceFile,
                          public testing::WithParamInterface<FileFaults::ReplaceStep> {
protected:
  void TearDown() override { FileFaults::failAt(std::nullopt); }
};

INSTANTIATE_TEST_SUITE_P(EveryStep, ReplaceFileFaults,
                         testing::Values(FileFaults::ReplaceStep::createTemporary,
                                         FileFaults::ReplaceStep::write,
                                         FileFaults::ReplaceStep::flushFile,
                                         FileFaults::ReplaceStep::rename,
                                         FileFaults::ReplaceStep::flushDirectory),
                         [](const testing::TestParamInfo<FileFaults::ReplaceStep>& info) {
                           return FileFaults::stepName(info.param);
                         });

// The write-through move is the rename and the directory flush at once, so a
// refusal at any step (with no write in place as a way out) leaves the old
// file.
TEST_P(ReplaceFileFaults, LeaveTheOldFileAndNoTemporary) {
  writeBytes("rukato.dat", oldBytes);
  FileFaults::setHook([failing = GetParam()](FileFaults::ReplaceStep step) {
    return step != failing && step != FileFaults::ReplaceStep::writeInPlace;
  });
  EXPECT_FALSE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(fileBytes("rukato.dat"), oldBytes);
  EXPECT_EQ(namesIn("."), (std::vector<std::string>{lockName, "rukato.dat"}));
}

TEST(Clock, IsTheWallClockInSeconds) {
  const auto before = static_cast<std::uint32_t>(std::time(nullptr));
  const std::uint32_t now = Platform::clockSeconds();
  const auto after = static_cast<std::uint32_t>(std::time(nullptr));
  EXPECT_LE(before, now);
  EXPECT_LE(now, after);
}

// Joystick numbers beyond the sixteen that winmm knows have no device.
TEST(Joystick, ThatDoesNotExistIsReportedAbsent) {
  Platform::JoystickCapabilities ranges{1, 2, 3, 4};
  Platform::JoystickPosition position{5, 6, 7};
  EXPECT_FALSE(Platform::joystickCapabilities(99, ranges));
  EXPECT_FALSE(Platform::joystickPosition(99, position));
}
