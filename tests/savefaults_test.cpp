// The best score against everything a disk and a user can do to its file:
// saves killed at random moments, a full disk, a read-only directory, score
// files that are no score file at all, two games in one folder, files the
// player cannot read or whose folder takes no new file, links, leftovers of
// killed saves, a file-size limit, a save held in its flush while another
// game saves without the lock, and names planted by another user in a
// folder everyone may write. The game must neither crash nor hang,
// must keep playing with its score in memory, must never lower the best
// score on disk and must never leave anything on disk but the old score or
// the new one.
#include "filefaults.h"
#include "framework/virtualkey.h"
#include "game/gamecore.h"
#include "game/hiscorestore.h"
#include "game/installedcore.h"
#include "game/mainwindow.h"
#include "gametestsupport.h"
#include "goneprocess.h"
#include "platform/headless/headless.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using TestFiles::fileBytes;
using TestFiles::writeFileBytes;

const fs::path scoreFile = HiScoreStore::fileName;
// Every save holds its lock on this file and leaves it for the next one.
const fs::path lockFile = ".rukato.dat.lock";
namespace VirtualKey = Morvane::VirtualKey;

Bytes savedScore(std::uint32_t score) {
  return {0, static_cast<std::uint8_t>(score), static_cast<std::uint8_t>(score >> 8),
          static_cast<std::uint8_t>(score >> 16), static_cast<std::uint8_t>(score >> 24)};
}

// Names in the directory other than the score file and its lock:
// temporaries a save left behind, say.
std::vector<std::string> otherEntries(const fs::path& directory, const fs::path& allowed = {}) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
    const fs::path name = entry.path().filename();
    if (name != scoreFile && name != lockFile && name != allowed) {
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
      Headless::setKeyDown(VirtualKey::h, tick == 1);
      Headless::setKeyDown(VirtualKey::space, tick == 3);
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
    FileFaults::failAt(std::nullopt);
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
        // for a full disk, at the creation of the new file and at its write
        // in place for a read-only directory that root would write into all
        // the same.
        DiskFault{"Full",
                  [](TinyDisk& disk) {
                    if (!disk.mounted) {
                      FileFaults::failAt(FileFaults::ReplaceStep::write);
                      return true;
                    }
                    return disk.fill();
                  }},
        DiskFault{"ReadOnlyDisk",
                  [](TinyDisk& disk) {
                    if (disk.mounted) {
                      return disk.makeReadOnly();
                    }
                    if (runningAsRoot()) {
                      FileFaults::setHook([](FileFaults::ReplaceStep step) {
                        return step != FileFaults::ReplaceStep::createTemporary &&
                               step != FileFaults::ReplaceStep::writeInPlace;
                      });
                    } else {
                      fs::permissions(scoreFile, fs::perms::owner_read);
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

// A child process saves a rising score without end and is killed at a
// random moment; the next load must find a score it saved (or the one
// before), whole, and never a lower one than the load before. A thousand
// times, each moment drawn from the span of a few saves, the lock and the
// read again included.
TEST(KilledSaveTest, LeavesTheOldOrTheNewScoreAtAThousandRandomMoments) {
  ScratchDirectory scratch;
  Headless::reset();
  constexpr std::uint32_t savesPerRound = 100000;
  std::uint32_t first = 1;
  HiScoreStore::save(first);

  // How long a save takes here, to spread the moments over whole saves.
  const auto before = std::chrono::steady_clock::now();
  constexpr int timedSaves = 20;
  for (std::uint32_t i = 1; i <= timedSaves; ++i) {
    std::uint32_t rising = i;
    HiScoreStore::save(rising);
  }
  const auto perSave = (std::chrono::steady_clock::now() - before) / timedSaves;
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(3 * perSave).count() + 1;

  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, span);
  int killedMidway = 0;
  std::uint32_t previous = timedSaves;
  for (std::uint32_t round = 1; round <= 1000; ++round) {
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t child = ::fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      ::close(started[0]);
      // Bounded, so that a child whose parent died ends by itself.
      for (std::uint32_t save = 1; save <= savesPerRound; ++save) {
        std::uint32_t score = round * savesPerRound + save;
        HiScoreStore::save(score);
        if (save == 1) {
          const char one = 1;
          if (::write(started[1], &one, 1) != 1) {
            ::_exit(1);
          }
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
    ASSERT_EQ(fileBytes(scoreFile), savedScore(loaded)) << "round " << round;
    ASSERT_GT(loaded, round * savesPerRound) << "round " << round << ": a score of this round";
    ASSERT_GE(loaded, previous) << "round " << round;
    previous = loaded;
    // The child's first save removed what the kill of the round before left.
    const std::vector<std::string> left = otherEntries(".");
    killedMidway += static_cast<int>(left.size());
    for (const std::string& name : left) {
      ASSERT_EQ(name.rfind(".rukato.dat." + std::to_string(child) + ".", 0), 0u)
          << "round " << round << ": " << name;
    }
  }
  // Kills that hit a save between its temporary's creation and the rename
  // leave that temporary, which the next save removes; the score file
  // itself is always whole.
  RecordProperty("temporariesLeftByKills", killedMidway);
}

// ---- The save situations a player or an administrator meets -------------

// The user a game runs as in these cases: an ordinary one (nobody) when the
// test runs as root, for whom permissions bind; the test's own user else.
uid_t playerUser() {
  return runningAsRoot() ? 65534 : ::geteuid();
}

gid_t playerGroup() {
  return runningAsRoot() ? 65534 : ::getegid();
}

// Makes this process (a child of the test's) one of that user's and no
// one else's.
bool becomeUser(uid_t user, gid_t group) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(group) == 0 && ::setuid(user) == 0;
}

void giveToPlayer(const fs::path& path) {
  if (runningAsRoot()) {
    ASSERT_EQ(::lchown(path.c_str(), playerUser(), playerGroup()), 0) << path;
  }
}

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

std::string readAll(int descriptor) {
  std::string text;
  char buffer[512];
  ssize_t got = 0;
  while ((got = ::read(descriptor, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(descriptor);
  return text;
}

// Writes the best score in memory to `results` and ends the process: the
// end of a game in a child process.
[[noreturn]] void tellBestAndExit(int results, std::uint32_t best) {
  const bool told = ::write(results, &best, sizeof best) == sizeof best;
  ::_exit(told ? 0 : 1);
}

std::uint32_t bestTold(int results) {
  const std::string best = readAll(results);
  std::uint32_t value = 0;
  EXPECT_EQ(best.size(), sizeof value) << "the game told its best score";
  std::memcpy(&value, best.data(), std::min(best.size(), sizeof value));
  return value;
}

// What a game in a child process did.
struct GameOutcome {
  bool exited = false;    // normally, not by a signal
  std::uint32_t best = 0; // in memory after its saves
  std::string errors;     // its standard error
};

struct SaveSituation {
  const char* name;
  bool needsAnotherUser; // only root can make files of someone else
  // Prepares the player's folder (the current directory) and the file.
  std::function<void()> make;
  // In the game, just before it saves: another game's save, a limit.
  std::function<void()> beforeSave;
  std::uint32_t reached; // the best score the game reaches in play
  // After the game: the bytes of `where`, the best in memory, the one
  // standard-error line (empty: none), and what `check` looks at before
  // the bytes are read.
  const char* where;
  std::uint32_t onDisk;
  std::uint32_t bestAfter;
  const char* errorLine;
  std::function<void()> check = {};
  friend void PrintTo(const SaveSituation& c, std::ostream* out) { *out << c.name; }
};

// One run of the game's saves, as the player: it loads the best score,
// reaches `reached` in play, then saves twice (a ranking request, the exit).
GameOutcome playAndSaveAsThePlayer(const SaveSituation& situation) {
  int results[2];
  int errors[2];
  EXPECT_EQ(::pipe(results), 0);
  EXPECT_EQ(::pipe(errors), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(results[0]);
    ::close(errors[0]);
    ::dup2(errors[1], STDERR_FILENO);
    if (runningAsRoot() && !becomeUser(playerUser(), playerGroup())) {
      ::_exit(3);
    }
    std::uint32_t best = 0;
    HiScoreStore::load(best);
    best = std::max(best, situation.reached);
    if (situation.beforeSave) {
      situation.beforeSave();
    }
    HiScoreStore::save(best);
    HiScoreStore::save(best);
    tellBestAndExit(results[1], best);
  }
  ::close(results[1]);
  ::close(errors[1]);
  GameOutcome outcome;
  outcome.errors = readAll(errors[0]);
  outcome.best = bestTold(results[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, 0), child);
  outcome.exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return outcome;
}

class SaveSituationTest : public testing::TestWithParam<SaveSituation> {
protected:
  void SetUp() override {
    ::umask(022);
    fs::create_directory("player");
    giveToPlayer("player");
    fs::current_path("player");
  }
  void TearDown() override {
    fs::current_path(scratch.path);
    std::error_code ignored;
    fs::permissions("player", fs::perms::owner_all, ignored);
  }
  ScratchDirectory scratch;
};

TEST_P(SaveSituationTest, LeavesTheRightBytesOnDisk) {
  const SaveSituation& situation = GetParam();
  if (situation.needsAnotherUser && !runningAsRoot()) {
    GTEST_SKIP() << "only root can give a file to another user";
  }
  situation.make();
  const GameOutcome outcome = playAndSaveAsThePlayer(situation);
  ASSERT_TRUE(outcome.exited) << "the game ended normally, with no signal";
  EXPECT_EQ(outcome.best, situation.bestAfter);
  EXPECT_EQ(outcome.errors,
            situation.errorLine[0] == 0
                ? std::string()
                : "rukato: the best score is not saved: " + std::string(situation.errorLine) + "\n")
      << "said once, for both saves";
  if (situation.check) {
    situation.check();
  }
  EXPECT_EQ(fileBytes(situation.where), savedScore(situation.onDisk));
}

void makeScoreFile(std::uint32_t score, fs::perms mode, bool players = true) {
  writeFileBytes(scoreFile, savedScore(score));
  fs::permissions(scoreFile, mode);
  if (players) {
    giveToPlayer(scoreFile);
  }
}

// rukato.dat, a link of the player's to real/best.dat, which holds 270.
void linkToThePlayersFile() {
  fs::create_directory("real");
  giveToPlayer("real");
  writeFileBytes("real/best.dat", savedScore(270));
  giveToPlayer("real/best.dat");
  fs::create_symlink("real/best.dat", scoreFile);
  giveToPlayer(scoreFile);
}

constexpr fs::perms readWrite = fs::perms::owner_read | fs::perms::owner_write;
constexpr fs::perms readOnlyFolder = fs::perms::owner_read | fs::perms::owner_exec |
                                     fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec;

std::string leftoverOf(pid_t process) {
  return ".rukato.dat." + std::to_string(process) + ".0.tmp";
}

INSTANTIATE_TEST_SUITE_P(
    Situations, SaveSituationTest,
    testing::Values(
        SaveSituation{"NoFileYet", false, [] {}, {}, 10, "rukato.dat", 10, 10, ""},
        // Another game in this folder saved a higher score after this one
        // loaded: the file keeps it and this game takes it up.
        SaveSituation{
            "AnotherGameSavedHigherMeanwhile", false, [] { makeScoreFile(10, readWrite); },
            [] { writeFileBytes(scoreFile, savedScore(270)); }, 40, "rukato.dat", 270, 270, ""},
        SaveSituation{"UnreadableFileOfAnotherOwner",
                      true,
                      [] { makeScoreFile(270, readWrite, false); },
                      {},
                      10,
                      "rukato.dat",
                      270,
                      10,
                      "rukato.dat cannot be read (Permission denied); it is kept as it is"},
        SaveSituation{"UnreadableFileOfModeZero",
                      false,
                      [] { makeScoreFile(270, fs::perms::none); },
                      {},
                      10,
                      "rukato.dat",
                      270,
                      10,
                      "rukato.dat cannot be read (Permission denied); it is kept as it is",
                      [] {
                        EXPECT_EQ(modeOf(scoreFile), 0u);
                        EXPECT_EQ(otherEntries("."), std::vector<std::string>{});
                        fs::permissions(scoreFile, readWrite); // for the test to read it
                      }},
        SaveSituation{"ReadOnlyFolderWithAWritableFile",
                      false,
                      [] {
                        makeScoreFile(270, fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::group_write |
                                               fs::perms::others_read | fs::perms::others_write);
                        fs::permissions(".", readOnlyFolder);
                      },
                      {},
                      300,
                      "rukato.dat",
                      300,
                      300,
                      "",
                      [] { EXPECT_EQ(otherEntries("."), std::vector<std::string>{}); }},
        SaveSituation{"ReadOnlyFolderAndFile",
                      false,
                      [] {
                        makeScoreFile(270, fs::perms::owner_read);
                        fs::permissions(".", readOnlyFolder);
                      },
                      {},
                      300,
                      "rukato.dat",
                      270,
                      300,
                      "no new rukato.dat can be made (Permission denied) and the old one cannot "
                      "be written (Permission denied)"},
        SaveSituation{"ModeSixHundredIsKept",
                      false,
                      [] { makeScoreFile(270, readWrite); },
                      {},
                      300,
                      "rukato.dat",
                      300,
                      300,
                      "",
                      [] { EXPECT_EQ(modeOf(scoreFile), 0600u); }},
        SaveSituation{"LinkOfThePlayerIsFollowed",
                      false,
                      [] { linkToThePlayersFile(); },
                      {},
                      300,
                      "real/best.dat",
                      300,
                      300,
                      "",
                      [] {
                        EXPECT_TRUE(fs::is_symlink(scoreFile)) << "the link stays";
                        EXPECT_EQ(fs::read_symlink(scoreFile), "real/best.dat");
                      }},
        SaveSituation{"LinkInAFolderOthersMayWriteIsReplaced",
                      false,
                      [] {
                        linkToThePlayersFile();
                        fs::permissions(".", fs::perms::all);
                      },
                      {},
                      300,
                      "rukato.dat",
                      300,
                      300,
                      "",
                      [] {
                        EXPECT_FALSE(fs::is_symlink(scoreFile));
                        EXPECT_EQ(fileBytes("real/best.dat"), savedScore(270));
                      }},
        // This test's own process stands for a game still saving.
        SaveSituation{
            "LeftoversOfGoneGamesAreRemoved",
            false,
            [] {
              makeScoreFile(270, readWrite);
              for (const pid_t process : {goneProcess(), goneProcess(), ::getpid()}) {
                writeFileBytes(leftoverOf(process), savedScore(1));
                giveToPlayer(leftoverOf(process));
              }
            },
            {},
            300,
            "rukato.dat",
            300,
            300,
            "",
            [] { EXPECT_EQ(otherEntries("."), std::vector<std::string>{leftoverOf(::getpid())}); }},
        // As under "ulimit -f 0": no file can grow, and SIGXFSZ does not end
        // the game.
        SaveSituation{"FileSizeLimitOfZero", false, [] { makeScoreFile(270, readWrite); },
                      [] {
                        const rlimit none{0, 0};
                        ::setrlimit(RLIMIT_FSIZE, &none);
                      },
                      300, "rukato.dat", 270, 300, "rukato.dat cannot be saved (File too large)",
                      [] { EXPECT_EQ(otherEntries("."), std::vector<std::string>{}); }}),
    [](const testing::TestParamInfo<SaveSituation>& info) { return std::string(info.param.name); });

// ---- A save that outlasts the other game's wait for the lock ------------

// A game in a child process that loads the best score, reaches `reached`
// and saves once; with `held` set its save stops in the flush of its new
// file (a slow disk, a network folder, a game stopped there), holding the
// lock, until release() lets it go on.
class GameSaving {
public:
  GameSaving(std::uint32_t reached, bool held) {
    int results[2];
    EXPECT_EQ(::pipe(results), 0);
    EXPECT_EQ(::pipe(flushing), 0);
    EXPECT_EQ(::pipe(goOn), 0);
    process = ::fork();
    if (process == 0) {
      ::close(results[0]);
      if (held) {
        // The first flush only: a save that starts again flushes again.
        FileFaults::setHook([this, first = true](FileFaults::ReplaceStep step) mutable {
          if (step != FileFaults::ReplaceStep::flushFile || !first) {
            return true;
          }
          first = false;
          char byte = 1;
          return ::write(flushing[1], &byte, 1) == 1 && ::read(goOn[0], &byte, 1) == 1;
        });
      }
      std::uint32_t best = 0;
      HiScoreStore::load(best);
      best = std::max(best, reached);
      HiScoreStore::save(best);
      tellBestAndExit(results[1], best);
    }
    ::close(results[1]);
    ::close(flushing[1]);
    ::close(goOn[0]);
    told = results[0];
  }
  GameSaving(const GameSaving&) = delete;
  GameSaving& operator=(const GameSaving&) = delete;
  ~GameSaving() {
    ::close(flushing[0]);
    ::close(goOn[1]);
  }

  // Waits until the held save is in its flush.
  bool reachesItsFlush() const {
    char byte = 0;
    return ::read(flushing[0], &byte, 1) == 1;
  }
  void release() const {
    const char byte = 1;
    EXPECT_EQ(::write(goOn[1], &byte, 1), 1);
  }
  // Waits for the game's end: its best score in memory.
  std::uint32_t finish() {
    const std::uint32_t best = bestTold(told);
    int status = 0;
    EXPECT_EQ(::waitpid(process, &status, 0), process);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return best;
  }

private:
  pid_t process = -1;
  int told = -1; // the game's best score comes through here
  int flushing[2] = {-1, -1};
  int goOn[2] = {-1, -1};
};

struct DelayedSaveCase {
  const char* name;
  std::uint32_t slowReaches;  // the game whose save is held in its flush
  std::uint32_t otherReaches; // the game that saves meanwhile
  bool slowEndsFirst;         // let go while the other still waits for the lock
  std::uint32_t slowBest;     // each game's best in memory afterwards
  std::uint32_t otherBest;
  friend void PrintTo(const DelayedSaveCase& c, std::ostream* out) { *out << c.name; }
};

class DelayedSaveTest : public testing::TestWithParam<DelayedSaveCase> {
protected:
  ScratchDirectory scratch;
};

// The file holds 50. One game's save is held in its flush, with the lock;
// the other game waits its 2 seconds for the lock and saves without it (or
// gets it, when the held save ends first). Whatever the order, the larger
// score is on disk at the end, and no temporary is left.
TEST_P(DelayedSaveTest, TheLargerScoreIsOnDiskWhicheverSaveEndsLast) {
  const DelayedSaveCase& delayed = GetParam();
  writeFileBytes(scoreFile, savedScore(50));
  GameSaving slow(delayed.slowReaches, true);
  ASSERT_TRUE(slow.reachesItsFlush());
  GameSaving other(delayed.otherReaches, false);
  if (delayed.slowEndsFirst) {
    // Long enough for the other game to be waiting for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    slow.release();
    EXPECT_EQ(slow.finish(), delayed.slowBest);
    EXPECT_EQ(other.finish(), delayed.otherBest);
  } else {
    EXPECT_EQ(other.finish(), delayed.otherBest);
    EXPECT_EQ(fileBytes(scoreFile), savedScore(delayed.otherReaches))
        << "saved without the lock, over the 50";
    slow.release();
    EXPECT_EQ(slow.finish(), delayed.slowBest);
  }
  EXPECT_EQ(fileBytes(scoreFile), savedScore(std::max(delayed.slowReaches, delayed.otherReaches)));
  EXPECT_EQ(otherEntries("."), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Orders, DelayedSaveTest,
    testing::Values(DelayedSaveCase{"SlowLowerSaveEndsLast", 100, 2048, false, 2048, 2048},
                    DelayedSaveCase{"SlowHigherSaveEndsLast", 2048, 100, false, 2048, 100},
                    DelayedSaveCase{"SlowLowerSaveEndsFirst", 100, 2048, true, 100, 2048}),
    [](const testing::TestParamInfo<DelayedSaveCase>& info) {
      return std::string(info.param.name);
    });

// ---- Temporaries planted in a folder everyone may write ------------------

// A second ordinary user beside the player: a neighbour with no account
// (the file system knows users by number only).
constexpr uid_t neighbourUser = 65533;

// Runs `plant` as the neighbour in a process of its own.
void asTheNeighbour(const std::function<void()>& plant) {
  const pid_t neighbour = ::fork();
  if (neighbour == 0) {
    if (!becomeUser(neighbourUser, neighbourUser)) {
      ::_exit(3);
    }
    plant();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(neighbour, &status, 0), neighbour);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

struct PlantedCase {
  const char* name;
  // The names the neighbour makes in the folder before the game saves,
  // given the game's process number.
  std::function<std::vector<std::string>(pid_t game)> names;
  friend void PrintTo(const PlantedCase& c, std::ostream* out) { *out << c.name; }
};

class PlantedTemporaryTest : public testing::TestWithParam<PlantedCase> {
protected:
  void SetUp() override {
    ::umask(022);
    fs::create_directory("shared");
    fs::permissions("shared", fs::perms::all | fs::perms::sticky_bit);
    fs::current_path("shared");
  }
  void TearDown() override { fs::current_path(scratch.path); }
  ScratchDirectory scratch;
};

// A folder of mode 1777, as /tmp: the neighbour makes files (or links) at
// names a save of the player's game might use, then the game, which holds
// 270 and reached 300, saves twice. Both saves work, and the neighbour's
// files stay where they are.
TEST_P(PlantedTemporaryTest, CostsTheSaveNothingAndStaysThere) {
  if (!runningAsRoot()) {
    GTEST_SKIP() << "only root can act as the player and as a neighbour";
  }
  makeScoreFile(270, readWrite);
  int go[2];
  int results[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(results), 0);
  const pid_t game = ::fork();
  if (game == 0) {
    ::close(go[1]);
    ::close(results[0]);
    char byte = 0;
    if (::read(go[0], &byte, 1) != 1 || !becomeUser(playerUser(), playerGroup())) {
      ::_exit(3);
    }
    std::uint32_t best = 0;
    HiScoreStore::load(best);
    best = std::max<std::uint32_t>(best, 300);
    HiScoreStore::save(best);
    HiScoreStore::save(best);
    tellBestAndExit(results[1], best);
  }
  ::close(go[0]);
  ::close(results[1]);
  std::vector<std::string> planted = GetParam().names(game);
  asTheNeighbour([&planted] {
    for (const std::string& name : planted) {
      writeFileBytes(name, savedScore(1));
    }
  });
  const char byte = 1;
  ASSERT_EQ(::write(go[1], &byte, 1), 1);
  ::close(go[1]);
  EXPECT_EQ(bestTold(results[0]), 300u);
  int status = 0;
  ASSERT_EQ(::waitpid(game, &status, 0), game);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(fileBytes(scoreFile), savedScore(300));
  std::vector<std::string> left = otherEntries(".");
  std::sort(left.begin(), left.end());
  std::sort(planted.begin(), planted.end());
  EXPECT_EQ(left, planted);
}

std::vector<std::string> temporariesOf(pid_t process, const std::vector<std::string>& parts) {
  std::vector<std::string> names;
  for (const std::string& part : parts) {
    names.push_back(".rukato.dat." + std::to_string(process) + "." + part + ".tmp");
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(
    Neighbours, PlantedTemporaryTest,
    testing::Values(
        // Every name a save once drew from the process number and a count.
        PlantedCase{"EveryNameOfTheGamesNumber",
                    [](pid_t game) {
                      std::vector<std::string> counts;
                      for (int count = 0; count < 200; ++count) {
                        counts.push_back(std::to_string(count));
                      }
                      return temporariesOf(game, counts);
                    }},
        // Of a process that is gone, in both patterns: leftovers in looks,
        // but not the player's, so not removed.
        PlantedCase{"LeftoversOfAGoneProcess",
                    [](pid_t) {
                      return temporariesOf(goneProcess(), {"0", "1", "aB3dE5", "ZZZZZZ"});
                    }}),
    [](const testing::TestParamInfo<PlantedCase>& info) { return std::string(info.param.name); });

// ---- Two games in one folder, through the replay tool --------------------

// A replay tool process whose frame lines come through a pipe of one page,
// read a byte at a time: as long as the test reads no further, the game
// stops within two pages of output (its own buffer and the pipe's, under 200
// frames of the title), having loaded the best score and saved nothing yet.
class ReplayProcess {
public:
  explicit ReplayProcess(const std::vector<std::string>& arguments) {
    int output[2];
    EXPECT_EQ(::pipe(output), 0);
    ::fcntl(output[0], F_SETPIPE_SZ, 4096);
    process = ::fork();
    if (process == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      std::vector<char*> argv{const_cast<char*>(RUKATO_REPLAY_TOOL)};
      for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
      }
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(output[1]);
    lines = output[0];
  }
  ReplayProcess(const ReplayProcess&) = delete;
  ReplayProcess& operator=(const ReplayProcess&) = delete;
  ~ReplayProcess() {
    if (lines >= 0) {
      ::close(lines);
    }
    if (process > 0) {
      ::kill(process, SIGKILL);
      ::waitpid(process, nullptr, 0);
    }
  }

  // The best score shown in the next frame line.
  std::optional<std::uint32_t> nextFrameBest() {
    std::string text;
    char byte = 0;
    while (::read(lines, &byte, 1) == 1) {
      if (byte != '\n') {
        text.push_back(byte);
        continue;
      }
      std::istringstream line(text);
      long frame = 0;
      int phase = 0;
      std::uint32_t score = 0;
      std::uint32_t best = 0;
      if (!text.empty() && text[0] != '#' && line >> frame >> phase >> score >> best) {
        return best;
      }
      text.clear();
    }
    return std::nullopt;
  }

  // Reads the rest; the best score of every frame line, and the exit status.
  std::vector<std::uint32_t> finish(int& status) {
    std::vector<std::uint32_t> bests;
    while (const std::optional<std::uint32_t> best = nextFrameBest()) {
      bests.push_back(*best);
    }
    status = -1;
    ::waitpid(process, &status, 0);
    process = -1;
    return bests;
  }

private:
  pid_t process = -1;
  int lines = -1;
};

const std::string scoringScript = std::string(RUKATO_SOURCE_DIR) + "/tests/traces/two-games.script";
// What that script scores with seed 7 in its 700 frames.
constexpr std::uint32_t scriptedBest = 214;

// A game on the title that asks for the ranking (a save) at frame 300 and
// quits at frame 400.
std::vector<std::string> idleGame(const fs::path& folder) {
  std::ofstream("idle.script") << "300 key h\n";
  return {"--frames",    "400",          "--script", fs::absolute("idle.script").string(),
          "--directory", folder.string()};
}

std::vector<std::string> scoringGame(const fs::path& folder) {
  return {"--seed",   "7",           "--frames",    "700",
          "--script", scoringScript, "--directory", folder.string()};
}

// Two games in one folder whose best was 10: the first opens and waits
// (its output unread), the second plays to its end, then the first goes on
// to its end. Each game's best score in every frame, and the file after
// each game.
struct Interleaving {
  std::vector<std::uint32_t> firstBests;
  std::vector<std::uint32_t> secondBests;
  Bytes afterSecond;
  Bytes afterFirst;
};

Interleaving playInterleaved(const std::vector<std::string>& first,
                             const std::vector<std::string>& second) {
  Interleaving result;
  writeFileBytes("games/rukato.dat", savedScore(10));
  ReplayProcess opensFirst(first);
  EXPECT_EQ(opensFirst.nextFrameBest(), 10u) << "the first game loaded the best score";
  ReplayProcess playsBetween(second);
  int status = -1;
  result.secondBests = playsBetween.finish(status);
  EXPECT_EQ(status, 0);
  result.afterSecond = fileBytes("games/rukato.dat");
  result.firstBests = opensFirst.finish(status);
  EXPECT_EQ(status, 0);
  result.afterFirst = fileBytes("games/rukato.dat");
  return result;
}

class TwoGamesInOneFolderTest : public testing::Test {
protected:
  void SetUp() override { fs::create_directory("games"); }
  ScratchDirectory scratch;
};

// The idle game A waits on the title with its 10 while B scores and quits;
// then A asks for the ranking and quits. A's saves must not lower the file
// to 10, and from its first save on A shows the true best.
TEST_F(TwoGamesInOneFolderTest, TheGameThatQuitsLastKeepsTheOthersHigherScore) {
  const Interleaving run = playInterleaved(idleGame("games"), scoringGame("games"));
  ASSERT_FALSE(run.secondBests.empty());
  EXPECT_EQ(run.secondBests.back(), scriptedBest);
  EXPECT_EQ(run.afterSecond, savedScore(scriptedBest));
  ASSERT_EQ(run.firstBests.size(), 399u);
  EXPECT_EQ(run.firstBests[298], 10u) << "frame 299, before A's first save";
  EXPECT_EQ(run.firstBests[299], scriptedBest) << "frame 300: A saved and took the higher best";
  EXPECT_EQ(run.firstBests.back(), scriptedBest);
  EXPECT_EQ(run.afterFirst, savedScore(scriptedBest));
}

// The other order: the scoring game opens first and quits last, the idle
// one quits in between with the old best.
TEST_F(TwoGamesInOneFolderTest, TheGameThatScoresAndQuitsLastSavesItsScore) {
  const Interleaving run = playInterleaved(scoringGame("games"), idleGame("games"));
  ASSERT_FALSE(run.secondBests.empty());
  EXPECT_EQ(run.secondBests.back(), 10u);
  EXPECT_EQ(run.afterSecond, savedScore(10));
  ASSERT_FALSE(run.firstBests.empty());
  EXPECT_EQ(run.firstBests.back(), scriptedBest);
  EXPECT_EQ(run.afterFirst, savedScore(scriptedBest));
}

// The game itself, started from a shell under "ulimit -f 0": its save at
// exit fails for the limit instead of killing it with SIGXFSZ, the old file
// stays, and standard error says why.
TEST(FileSizeLimitTest, GameStartedUnderUlimitZeroEndsNormallyAndKeepsTheFile) {
  ScratchDirectory scratch;
  writeFileBytes(scoreFile, savedScore(270));
  const std::string command = "ulimit -f 0; exec \"" + std::string(RUKATO_REPLAY_TOOL) +
                              "\" --frames 5 --directory . 2>&1 >/dev/null";
  std::FILE* game = ::popen(command.c_str(), "r");
  ASSERT_NE(game, nullptr);
  std::string errors;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, game) != nullptr) {
    errors += buffer;
  }
  const int status = ::pclose(game);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(errors,
            "rukato: the best score is not saved: rukato.dat cannot be saved (File too large)\n");
  EXPECT_EQ(fileBytes(scoreFile), savedScore(270));
  EXPECT_EQ(otherEntries("."), std::vector<std::string>{});
}

} // namespace
