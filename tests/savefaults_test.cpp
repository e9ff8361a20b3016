// The best score against everything a disk and a user can do to its file:
// saves killed at random moments, a full disk, a read-only directory, and
// score files that are no score file at all. The game must neither crash
// nor hang, must keep playing with its score in memory, and must never
// leave anything on disk but the old score or the new one.
#include "game/gamecore.h"
#include "game/hiscorestore.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "gametestsupport.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using GameTestSupport::fileBytes;
using GameTestSupport::writeFileBytes;

const fs::path scoreFile = HiScoreStore::fileName;
constexpr int spaceKey = 0x20;
constexpr int hKey = 0x48;

Bytes savedScore(std::uint32_t score) {
  return {0, static_cast<std::uint8_t>(score), static_cast<std::uint8_t>(score >> 8),
          static_cast<std::uint8_t>(score >> 16), static_cast<std::uint8_t>(score >> 24)};
}

// Names in the directory other than the score file: temporaries a save
// left behind, say.
std::vector<std::string> otherEntries(const fs::path& directory, const fs::path& allowed = {}) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const fs::path name = entry.path().filename();
    if (name != scoreFile && name != allowed) {
      names.push_back(name.string());
    }
  }
  return names;
}

// The game core on the headless backend, run through its own start-up and
// message loop in the current directory, and ended as the program ends.
class GameRun {
public:
  GameRun() {
    Headless::reset();
    GameTestSupport::registerEmbeddedResources();
    Headless::setClockSeconds(0);
    core = std::make_unique<GameCore>();
  }
  GameRun(const GameRun&) = delete;
  GameRun& operator=(const GameRun&) = delete;
  ~GameRun() { installProgramCore(nullptr); }

  // H on the title at frame 1 (a save and the ranking page), Space at
  // frame 3, then play with no key until `frames` frames were shown.
  void playWithRankingFirst(long frames) {
    installProgramCore(core.get());
    Headless::setTickLimit(frames);
    Headless::setTickScript([](long tick) {
      Headless::setKeyDown(hKey, tick == 1);
      Headless::setKeyDown(spaceKey, tick == 3);
    });
    Headless::setFrameObserver([this](const Headless::Frame&) {
      if (firstHiScore < 0) {
        firstHiScore = core->hiScore;
      }
      lastScore = core->score;
    });
    core->run(nullptr);
  }

  // The destructor of the game core saves the best score, as at exit.
  void exitProgram() { core.reset(); }

  std::unique_ptr<GameCore> core;
  std::int64_t firstHiScore = -1;
  std::uint32_t lastScore = 0;
};

bool runningAsRoot() {
  return ::geteuid() == 0;
}

// A tmpfs of a few pages mounted in the scratch directory, for a disk that
// fills up or turns read-only for real. Only root may mount.
class TinyDisk {
public:
  explicit TinyDisk(fs::path where) : path(std::move(where)) {
    fs::create_directory(path);
    mounted = ::mount("tmpfs", path.c_str(), "tmpfs", 0, "size=32k") == 0;
    if (!mounted) {
      fs::remove(path);
    }
  }
  TinyDisk(const TinyDisk&) = delete;
  TinyDisk& operator=(const TinyDisk&) = delete;
  ~TinyDisk() {
    if (mounted) {
      ::umount2(path.c_str(), MNT_DETACH);
    }
  }

  // Fills it up with a file of its own; false when it never filled.
  bool fill() {
    std::ofstream filler(path / fillerName, std::ios::binary);
    const std::vector<char> chunk(1024, 'x');
    for (int i = 0; i < 1024 && filler.write(chunk.data(), chunk.size()).flush(); ++i) {
    }
    return !filler;
  }

  bool makeReadOnly() {
    return ::mount("tmpfs", path.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=32k") == 0;
  }

  static constexpr const char* fillerName = "filler";
  fs::path path;
  bool mounted = false;
};

struct DiskFault {
  const char* name;
  // Makes the disk under `directory` refuse the next saves; false when it
  // cannot be done here.
  std::function<bool(TinyDisk& disk)> apply;
  friend void PrintTo(const DiskFault& fault, std::ostream* out) { *out << fault.name; }
};

class RefusedSaveTest : public testing::TestWithParam<DiskFault> {
protected:
  void TearDown() override {
    Headless::failFileReplaceAt(std::nullopt);
    fs::current_path(scratch.path);
    std::error_code ignored;
    fs::permissions(scratch.path, fs::perms::owner_all, ignored);
  }
  ScratchDirectory scratch;
};

// The old score is on a disk that then refuses every write; the game starts
// from the old score, beats it, asks for the ranking (a save) and exits (a
// save): both saves fail, the game neither crashes nor stops, its best
// score stays in memory, and the old file stays whole with nothing beside
// it.
TEST_P(RefusedSaveTest, KeepsTheOldFileAndTheGamePlaysOnWithItsScore) {
  const std::uint32_t oldScore = 7;
  const Bytes oldFile = savedScore(oldScore);
  TinyDisk disk(scratch.path / "disk");
  if (disk.mounted) {
    fs::current_path(disk.path);
  }
  writeFileBytes(scoreFile, oldFile);

  {
    GameRun game;
    if (!GetParam().apply(disk)) {
      GTEST_SKIP() << "the disk fault cannot be made here";
    }
    game.playWithRankingFirst(400);
    EXPECT_EQ(Headless::shownFrameCount(), 400u) << "the game played on";
    EXPECT_EQ(game.firstHiScore, oldScore);
    EXPECT_EQ(Headless::openedAddresses().size(), 1u) << "the ranking page opened all the same";
    EXPECT_GT(game.lastScore, oldScore) << "this game scores past the old best";
    EXPECT_EQ(game.core->hiScore, game.lastScore) << "the new best score is kept in memory";
    game.exitProgram();
  }
  EXPECT_EQ(fileBytes(scoreFile), oldFile);
  EXPECT_EQ(otherEntries(".", TinyDisk::fillerName), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Disks, RefusedSaveTest,
    testing::Values(
        // Where no tmpfs can be mounted (without root), the refusal is
        // injected where the disk would refuse: at the write of the bytes
        // for a full disk, at the creation of the new file for a read-only
        // directory that root would write into all the same.
        DiskFault{"Full",
                  [](TinyDisk& disk) {
                    if (!disk.mounted) {
                      Headless::failFileReplaceAt(PlatformCommon::ReplaceStep::write);
                      return true;
                    }
                    return disk.fill();
                  }},
        DiskFault{"ReadOnlyDirectory",
                  [](TinyDisk& disk) {
                    if (disk.mounted) {
                      return disk.makeReadOnly();
                    }
                    if (runningAsRoot()) {
                      Headless::failFileReplaceAt(PlatformCommon::ReplaceStep::createTemporary);
                    } else {
                      fs::permissions(".", fs::perms::owner_read | fs::perms::owner_exec);
                    }
                    return true;
                  }}),
    [](const testing::TestParamInfo<DiskFault>& info) { return std::string(info.param.name); });

struct DamagedFileCase {
  const char* name;
  std::function<void()> make; // puts something at rukato.dat
  std::uint32_t loaded;       // the best score the game starts with
  bool replaceable;           // whether a save can put a file there
  friend void PrintTo(const DamagedFileCase& c, std::ostream* out) { *out << c.name; }
};

class DamagedScoreFileTest : public testing::TestWithParam<DamagedFileCase> {
protected:
  ScratchDirectory scratch;
};

// The game starts from what the loading rule makes of the file, plays, and
// its save at exit replaces the file with its best score, wherever a file
// can go there.
TEST_P(DamagedScoreFileTest, StartsFromWhatTheLoadingRuleGivesAndTheSaveReplacesIt) {
  GetParam().make();
  std::uint32_t best = 0;
  {
    GameRun game;
    game.playWithRankingFirst(60);
    EXPECT_EQ(Headless::shownFrameCount(), 60u);
    EXPECT_EQ(game.firstHiScore, GetParam().loaded);
    best = game.core->hiScore;
    game.exitProgram();
  }
  if (GetParam().replaceable) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scoreFile)));
    EXPECT_EQ(fileBytes(scoreFile), savedScore(best));
  } else {
    EXPECT_TRUE(fs::is_directory(scoreFile)) << "left as it was";
  }
  EXPECT_EQ(otherEntries("."), std::vector<std::string>{}) << "no temporary left behind";
}

Bytes garbage(std::size_t size, std::uint8_t first) {
  std::mt19937 random(size);
  Bytes bytes(size);
  for (std::uint8_t& byte : bytes) {
    byte = static_cast<std::uint8_t>(random());
  }
  bytes[0] = first;
  return bytes;
}

void writeScoreFile(const Bytes& bytes) {
  writeFileBytes(scoreFile, bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedScoreFileTest,
    testing::Values(
        DamagedFileCase{"Directory", [] { fs::create_directory(scoreFile); }, 0, false},
        DamagedFileCase{"SymlinkToNothing", [] { fs::create_symlink("nowhere", scoreFile); }, 0,
                        true},
        DamagedFileCase{"Empty", [] { writeScoreFile({}); }, 0, true},
        DamagedFileCase{"OneZeroByte", [] { writeScoreFile({0}); }, 0, true},
        DamagedFileCase{"OneOtherByte", [] { writeScoreFile({9}); }, 0, true},
        DamagedFileCase{"FourBytes",
                        [] {
                          writeScoreFile({0, 0x34, 0x12, 0x56});
                        },
                        0x561234, true},
        DamagedFileCase{"FiveBytesWithABadCheck",
                        [] {
                          writeScoreFile({3, 1, 2, 3, 4});
                        },
                        0, true},
        // Data bytes stored before a failing check byte stay: the rule
        // keeps the low four of them.
        DamagedFileCase{"SixBytesWithABadLastCheck",
                        [] {
                          writeScoreFile({0, 1, 2, 3, 4, 11});
                        },
                        0x04030201, true},
        DamagedFileCase{"MegabyteOfGarbage", [] { writeScoreFile(garbage(1 << 20, 0)); }, 0, true},
        DamagedFileCase{"Fifo", [] { ASSERT_EQ(::mkfifo(scoreFile.c_str(), 0644), 0); }, 0, true}),
    [](const testing::TestParamInfo<DamagedFileCase>& info) {
      return std::string(info.param.name);
    });

// A child process saves two scores in turn, without end, and is killed at
// a random moment; the next load must find one of the two, whole. A
// thousand times, each moment drawn from the span of a few saves.
TEST(KilledSaveTest, LeavesTheOldOrTheNewScoreAtAThousandRandomMoments) {
  ScratchDirectory scratch;
  Headless::reset();
  const std::uint32_t scores[] = {0x01020304, 0xF0E0D0C0};
  HiScoreStore::save(scores[0]);

  // How long a save takes here, to spread the moments over whole saves.
  const auto before = std::chrono::steady_clock::now();
  constexpr int timedSaves = 20;
  for (int i = 0; i < timedSaves; ++i) {
    HiScoreStore::save(scores[i % 2]);
  }
  const auto perSave = (std::chrono::steady_clock::now() - before) / timedSaves;
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(3 * perSave).count() + 1;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, span);
  int killedMidway = 0;
  for (int round = 0; round < 1000; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::close(started[0]);
      // Bounded, so that a child whose parent died ends by itself.
      for (int save = 0; save < 100000; ++save) {
        HiScoreStore::save(scores[(round + save) % 2]);
        if (save == 0) {
          const char one = 1;
          static_cast<void>(::write(started[1], &one, 1));
        }
      }
      ::_exit(0);
    }
    ::close(started[1]);
    char one = 0;
    const ssize_t got = ::read(started[0], &one, 1);
    ::close(started[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child saved before it was killed";
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed while still saving, round " << round;

    std::uint32_t loaded = 0;
    HiScoreStore::load(loaded);
    ASSERT_TRUE(loaded == scores[0] || loaded == scores[1]) << "round " << round << ": " << loaded;
    ASSERT_EQ(fileBytes(scoreFile).size(), 5u) << "round " << round;
    const std::vector<std::string> left = otherEntries(".");
    killedMidway += static_cast<int>(left.size());
    for (const std::string& name : left) {
      fs::remove(name);
    }
  }
  // Kills that hit a save between its temporary's creation and the rename
  // leave that temporary; the score file itself is always whole.
  RecordProperty("temporariesLeftByKills", killedMidway);
}

} // namespace
