// The Win32 backend's calls that need no screen, on the real Windows API
// (under Wine on the build machine): the program's own resources as the
// resource compiler stored them, the durable file save on real files (its
// lock, the read again, the write in place, the leftovers of killed saves),
// the clock and the joystick calls.
#include "filefaults.h"
#include "platform/platform.h"
#include "platform/win32/inspection.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <io.h>
#include <optional>
#include <process.h>
#include <share.h>
#include <span>
#include <string>
#include <sys/locking.h>
#include <thread>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using TestFiles::Bytes;
using TestFiles::fileBytes;
using TestFiles::namesIn;
using TestFiles::writeFileBytes;

std::uint32_t littleEndian32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

std::uint16_t littleEndian16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Every save holds its lock on this file beside the target and leaves it
// there for the next one.
const std::string lockName = ".rukato.dat.lock";
const std::vector<std::string> scoreAndLock{lockName, "rukato.dat"};

// The resources of this test program: the same script as the game's.
constexpr Platform::InstanceHandle thisProgram = nullptr;

} // namespace

class BitmapResourceNames : public testing::TestWithParam<const char*> {};

INSTANTIATE_TEST_SUITE_P(AnyCase, BitmapResourceNames, testing::Values("BMP", "bmp", "Bmp"));

TEST_P(BitmapResourceNames, FindTheSheetAsAPackedDib) {
  const std::span<const std::uint8_t> sheet =
      Platform::findResource(thisProgram, GetParam(), Platform::ResourceType::bitmap);
  ASSERT_EQ(sheet.size(), 33832u);
  EXPECT_EQ(littleEndian32(sheet, 0), Platform::bitmapInfoHeaderSize); // biSize
  EXPECT_EQ(littleEndian32(sheet, 4), 512u);                           // biWidth
  EXPECT_EQ(littleEndian32(sheet, 8), 64u);                            // biHeight
  EXPECT_EQ(littleEndian16(sheet, 14), 8u);                            // biBitCount
  EXPECT_EQ(littleEndian32(sheet, 16), 0u);                            // BI_RGB
  EXPECT_EQ(sheet.data(),
            Platform::findResource(thisProgram, "BMP", Platform::ResourceType::bitmap).data());
}

// The group Windows picks an icon of each size from: Explorer's and the
// taskbar's 16, 24, 32, 48 and 256 (written as 0), all of 256 colours.
TEST(IconResource, IsOneGroupOfEverySizeFoundByAnyCase) {
  const std::vector<unsigned> sizes{32, 16, 24, 48, 0};
  for (const char* name : {"ICON", "icon"}) {
    const std::span<const std::uint8_t> group =
        Platform::findResource(thisProgram, name, Platform::ResourceType::iconGroup);
    // GRPICONDIR: reserved 0, type 1 (icon), an entry of 14 bytes for each.
    ASSERT_EQ(group.size(), 6u + 14u * sizes.size()) << name;
    EXPECT_EQ(littleEndian16(group, 0), 0u);
    EXPECT_EQ(littleEndian16(group, 2), 1u);
    EXPECT_EQ(littleEndian16(group, 4), sizes.size());
    for (std::size_t entry = 0; entry < sizes.size(); ++entry) {
      const std::size_t at = 6 + 14 * entry;
      EXPECT_EQ(group[at], sizes[entry]) << "width of entry " << entry;
      EXPECT_EQ(group[at + 1], sizes[entry]) << "height of entry " << entry;
      EXPECT_EQ(littleEndian16(group, at + 6), 8u) << "bits per pixel of entry " << entry;
    }
  }
}

// A class with the game's icon takes the group's own image of each size:
// the large icon at 32, the small one (caption, taskbar) at 16.
TEST(IconResource, GivesAClassItsLargeAndSmallIconsOfTheirOwnSize) {
  const Platform::InstanceHandle program = Win32Inspection::programInstance();
  Platform::registerWindowClass(
      {"Icon sizes", [](Platform::WindowHandle, Platform::WindowMessage, std::uintptr_t) {},
       program, "ICON"});
  const Win32Inspection::ClassIconSizes sizes =
      Win32Inspection::classIconSizes(program, "Icon sizes");
  EXPECT_EQ(sizes.systemSmall, 16);
  EXPECT_EQ(sizes.large, sizes.systemLarge);
  EXPECT_EQ(sizes.small, sizes.systemSmall);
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
  EXPECT_EQ(namesIn("."), scoreAndLock);
}

// Whether the file has the hidden attribute; empty when it is not there.
std::optional<bool> hidden(const char* name) {
  _finddata_t found{};
  const intptr_t search = _findfirst(name, &found);
  if (search == -1) {
    return std::nullopt;
  }
  _findclose(search);
  return (found.attrib & _A_HIDDEN) != 0;
}

// The lock beside the best score is the program's own bookkeeping, which
// Explorer does not show. A dot file written without the attribute is
// shown, so the lock's is its own and not a rule for names with a dot.
TEST_F(ReplaceFile, HidesItsLockFile) {
  std::ofstream(".shown") << "x";
  ASSERT_EQ(hidden(".shown"), false) << "Wine hides dot files by their name (ShowDotFiles)";
  ASSERT_TRUE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(hidden(lockName.c_str()), true);
  EXPECT_EQ(hidden("rukato.dat"), false);
}

TEST_F(ReplaceFile, ReplacesAnExistingFileOfAnySize) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{200000}}) {
    writeFileBytes("rukato.dat", oldBytes);
    Bytes bytes(size);
    for (std::size_t index = 0; index < size; ++index) {
      bytes[index] = static_cast<std::uint8_t>(index * 7 + 3);
    }
    EXPECT_TRUE(Platform::replaceFile("rukato.dat", bytes)) << size;
    EXPECT_EQ(fileBytes("rukato.dat"), bytes) << size;
    EXPECT_EQ(namesIn("."), scoreAndLock) << size;
  }
}

TEST_F(ReplaceFile, TakesPathsWithEitherSeparator) {
  fs::create_directory("saves");
  EXPECT_TRUE(Platform::replaceFile("saves/a.dat", newBytes));
  EXPECT_TRUE(Platform::replaceFile("saves\\b.dat", oldBytes));
  EXPECT_EQ(fileBytes("saves/a.dat"), newBytes);
  EXPECT_EQ(fileBytes("saves/b.dat"), oldBytes);
  EXPECT_EQ(namesIn("saves"),
            (std::vector<std::string>{".a.dat.lock", ".b.dat.lock", "a.dat", "b.dat"}));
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
  EXPECT_EQ(namesIn("."), scoreAndLock);
}

// Another program holding the file open (a virus scanner, an editor) makes
// the move fail; the old file and nothing else stays.
TEST_F(ReplaceFile, KeepsAFileThatIsOpenElsewhere) {
  writeFileBytes("rukato.dat", oldBytes);
  {
    std::ifstream reader("rukato.dat", std::ios::binary);
    ASSERT_TRUE(reader.is_open());
    EXPECT_FALSE(Platform::replaceFile("rukato.dat", newBytes));
  }
  EXPECT_EQ(fileBytes("rukato.dat"), oldBytes);
  EXPECT_EQ(namesIn("."), scoreAndLock);
  EXPECT_TRUE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
}

// A read-only file in a writable folder is replaced, as on POSIX, and the
// new one is read-only too, as the permission bits are kept there.
TEST_F(ReplaceFile, KeepsTheReadOnlyAttribute) {
  writeFileBytes("rukato.dat", oldBytes);
  fs::permissions("rukato.dat",
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  const bool stored = Platform::replaceFile("rukato.dat", newBytes);
  const fs::perms kept = fs::status("rukato.dat").permissions();
  fs::permissions("rukato.dat", fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(stored);
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
  EXPECT_EQ(kept & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(namesIn("."), scoreAndLock);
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
  writeFileBytes("rukato.dat", oldBytes);
  FileFaults::setHook([failing = GetParam()](FileFaults::ReplaceStep step) {
    return step != failing && step != FileFaults::ReplaceStep::writeInPlace;
  });
  EXPECT_FALSE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(fileBytes("rukato.dat"), oldBytes);
  EXPECT_EQ(namesIn("."), scoreAndLock);
}

// An update that stores `newBytes` whatever it finds, and keeps what it
// found.
Platform::FileUpdate updateTo(std::optional<Bytes>& seen, const Bytes& stored) {
  return Platform::updateFile("rukato.dat", 64,
                              [&seen, &stored](std::span<const std::uint8_t> old) {
                                seen = Bytes(old.begin(), old.end());
                                return stored;
                              });
}

// A handle of the C runtime on the lock file, holding the lock on its first
// byte as every save takes it.
class HeldLock {
public:
  HeldLock() {
    if (_sopen_s(&descriptor, lockName.c_str(), _O_RDWR | _O_CREAT | _O_BINARY, _SH_DENYNO,
                 _S_IREAD | _S_IWRITE) == 0) {
      locked = _locking(descriptor, _LK_NBLCK, 1) == 0;
    }
  }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;
  ~HeldLock() { release(); }
  void release() {
    if (descriptor >= 0) {
      _lseek(descriptor, 0, SEEK_SET);
      _locking(descriptor, _LK_UNLCK, 1);
      _close(descriptor);
      descriptor = -1;
    }
  }
  int descriptor = -1;
  bool locked = false;
};

TEST_F(ReplaceFile, UpdateIsHandedTheOldBytesAndStoresWhatItMakes) {
  std::optional<Bytes> seen;
  ASSERT_TRUE(updateTo(seen, oldBytes).stored);
  EXPECT_EQ(seen, Bytes{});
  ASSERT_TRUE(updateTo(seen, newBytes).stored);
  EXPECT_EQ(seen, oldBytes);
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
  EXPECT_EQ(namesIn("."), scoreAndLock);
}

// Another program holds the lock for a while and changes the file meanwhile:
// the update waits for it and works on what it left.
TEST_F(ReplaceFile, UpdateWaitsForTheLockAndReadsWhatTheHolderLeft) {
  writeFileBytes("rukato.dat", oldBytes);
  HeldLock held;
  ASSERT_TRUE(held.locked);
  std::thread holder([&held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writeFileBytes("rukato.dat", Bytes{'h', 'e', 'l', 'd'});
    held.release();
  });
  std::optional<Bytes> seen;
  const bool stored = updateTo(seen, newBytes).stored;
  holder.join();
  EXPECT_TRUE(stored);
  EXPECT_EQ(seen, (Bytes{'h', 'e', 'l', 'd'}));
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
}

// A lock that is never given back costs a short wait, and the save happens
// all the same.
TEST_F(ReplaceFile, LockNeverGivenBackDelaysTheSaveButDoesNotDropIt) {
  writeFileBytes("rukato.dat", oldBytes);
  HeldLock held;
  ASSERT_TRUE(held.locked);
  std::optional<Bytes> seen;
  EXPECT_TRUE(updateTo(seen, newBytes).stored);
  EXPECT_EQ(seen, oldBytes);
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
}

// A file that another program holds open for itself alone cannot be read:
// the update keeps it and says why.
TEST_F(ReplaceFile, UpdateOfAFileThatCannotBeReadKeepsIt) {
  writeFileBytes("rukato.dat", oldBytes);
  int exclusive = -1;
  ASSERT_EQ(_sopen_s(&exclusive, "rukato.dat", _O_RDONLY | _O_BINARY, _SH_DENYRW, 0), 0);
  std::optional<Bytes> seen;
  const Platform::FileUpdate update = updateTo(seen, newBytes);
  _close(exclusive);
  EXPECT_FALSE(update.stored);
  EXPECT_EQ(update.failure.rfind("rukato.dat cannot be read (", 0), 0u) << update.failure;
  EXPECT_FALSE(seen.has_value());
  EXPECT_EQ(fileBytes("rukato.dat"), oldBytes);

  FileFaults::failAt(FileFaults::ReplaceStep::read);
  EXPECT_FALSE(updateTo(seen, newBytes).stored) << "an I/O error while reading";
  FileFaults::failAt(std::nullopt);
  EXPECT_EQ(fileBytes("rukato.dat"), oldBytes);
}

// The folder refuses the temporary file: the bytes go into the old file
// itself.
TEST_F(ReplaceFile, FolderThatRefusesTheTemporaryGetsTheBytesInPlace) {
  writeFileBytes("rukato.dat", Bytes(40, 'x'));
  FileFaults::failAt(FileFaults::ReplaceStep::createTemporary);
  const bool stored = Platform::replaceFile("rukato.dat", newBytes);
  FileFaults::failAt(std::nullopt);
  EXPECT_TRUE(stored);
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes) << "the longer old file is cut";
}

// Windows never gives a process an odd number: that of a process that is
// gone; this process's own is that of a save still running.
TEST_F(ReplaceFile, SaveRemovesLeftoversOfGoneProcessesOnly) {
  const std::string alive = ".rukato.dat." + std::to_string(_getpid()) + ".0.tmp";
  const std::string aliveDrawn = ".rukato.dat." + std::to_string(_getpid()) + ".Qw3rTy.tmp";
  // Of both patterns: the random part of today's, the counter of the older.
  for (const char* name :
       {".rukato.dat.3.0.tmp", ".rukato.dat.7.12.tmp", ".rukato.dat.5.aZ09bY.tmp"}) {
    writeFileBytes(name, oldBytes);
  }
  for (const std::string& name :
       {alive, aliveDrawn, std::string(".rukato.dat.3.x.tmp"), std::string(".other.dat.3.0.tmp")}) {
    writeFileBytes(name, oldBytes);
  }
  EXPECT_TRUE(Platform::replaceFile("rukato.dat", newBytes));
  std::vector<std::string> kept{".other.dat.3.0.tmp",  lockName,    alive, aliveDrawn,
                                ".rukato.dat.3.x.tmp", "rukato.dat"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(namesIn("."), kept);
}

// Files made first at every name an older save of this process would have
// drawn from its number and a count: the save does not care, and leaves
// them alone.
TEST_F(ReplaceFile, NamesMadeBeforeTheSaveCostItNothing) {
  std::vector<std::string> names{lockName, "rukato.dat"};
  for (int count = 0; count < 200; ++count) {
    names.push_back(".rukato.dat." + std::to_string(_getpid()) + "." + std::to_string(count) +
                    ".tmp");
    writeFileBytes(names.back(), oldBytes);
  }
  EXPECT_TRUE(Platform::replaceFile("rukato.dat", newBytes));
  EXPECT_EQ(fileBytes("rukato.dat"), newBytes);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(namesIn("."), names);
}

// Another save puts its file in place while this update flushes its own:
// the update, which keeps the larger first byte, makes its change again on
// what it finds then and gives way to a larger one.
TEST_F(ReplaceFile, UpdateLooksAgainRightBeforeTheMove) {
  for (const auto& [others, after] : {std::pair<std::uint8_t, std::uint8_t>{9, 9}, {3, 5}}) {
    writeFileBytes("rukato.dat", Bytes{1});
    bool changed = false;
    FileFaults::setHook([&changed, others = others](FileFaults::ReplaceStep step) {
      if (step == FileFaults::ReplaceStep::flushFile && !changed) {
        changed = true;
        writeFileBytes("rukato.dat", Bytes{others});
      }
      return true;
    });
    std::vector<Bytes> seen;
    const Platform::FileUpdate update =
        Platform::updateFile("rukato.dat", 8, [&seen](std::span<const std::uint8_t> current) {
          seen.emplace_back(current.begin(), current.end());
          return Bytes{std::max<std::uint8_t>(5, current.empty() ? 0 : current[0])};
        });
    FileFaults::failAt(std::nullopt);
    EXPECT_TRUE(update.stored) << update.failure;
    EXPECT_EQ(seen, (std::vector<Bytes>{{1}, {others}})) << int{others};
    EXPECT_EQ(fileBytes("rukato.dat"), Bytes{after}) << int{others};
    EXPECT_EQ(namesIn("."), scoreAndLock);
  }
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
