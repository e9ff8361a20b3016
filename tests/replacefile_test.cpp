// The durable file save on real files: success, a failure at every step, no
// temporary file left behind, the lock against another save, the old file's
// bits, symbolic links, a folder that takes no new file, the leftovers of
// killed saves, a file another save changes before the rename, and targets
// that must not be replaced.
#include "filefaults.h"
#include "goneprocess.h"
#include "platform/files/replacefile.h"
#include "scratchdirectory.h"
#include "testfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using FileFaults::ReplaceStep;

namespace {

using TestFiles::Bytes;
using TestFiles::fileBytes;
using TestFiles::namesIn;
using TestFiles::writeFileBytes;

const Bytes oldBytes{'o', 'l', 'd', 0, 0xFF};
const Bytes newBytes{0, 'n', 'e', 'w', 0x80, 7};
// Every save holds its lock on this file beside the target and leaves it
// there for the next one.
const std::string lockName = ".score.dat.lock";

const std::vector<std::string> scoreAndLock{lockName, "score.dat"};

mode_t modeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

ino_t inodeOf(const fs::path& path) {
  struct stat status {};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
  return status.st_ino;
}

void refuse(std::initializer_list<ReplaceStep> refused) {
  const std::vector<ReplaceStep> steps(refused);
  FileFaults::setHook([steps](ReplaceStep step) {
    return std::find(steps.begin(), steps.end(), step) == steps.end();
  });
}

// An update that stores `newBytes` whatever it finds, and keeps what it
// found.
Platform::FileUpdate updateTo(const char* path, std::optional<Bytes>& seen,
                              std::size_t readLimit = 64) {
  return PlatformFiles::updateFile(path, readLimit, [&seen](std::span<const std::uint8_t> current) {
    seen = Bytes(current.begin(), current.end());
    return newBytes;
  });
}

// Each case works in a fresh current directory, so bare names land there.
class ReplaceFile : public testing::Test {
protected:
  void SetUp() override { ::umask(022); }
  void TearDown() override { FileFaults::failAt(std::nullopt); }
  ScratchDirectory scratch;
  const fs::path directory = scratch.path;
};

} // namespace

class ReplaceFileSizes : public ReplaceFile, public testing::WithParamInterface<std::size_t> {};

TEST_P(ReplaceFileSizes, ReplacesTheOldFileByTheNewBytes) {
  Bytes bytes(GetParam());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>(i * 31 + i / 251);
  }
  writeFileBytes("score.dat", oldBytes);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", bytes));
  EXPECT_EQ(fileBytes("score.dat"), bytes);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
  EXPECT_EQ(modeOf("score.dat"), 0644u);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReplaceFileSizes,
                         testing::Values(std::size_t{0}, std::size_t{6}, std::size_t{1} << 20));

TEST_F(ReplaceFile, CreatesAMissingFileInASubdirectoryOrByAbsolutePath) {
  fs::create_directories("sub/deeper");
  ASSERT_TRUE(PlatformFiles::replaceFile("sub/deeper/score.dat", newBytes));
  EXPECT_EQ(fileBytes("sub/deeper/score.dat"), newBytes);
  EXPECT_EQ(namesIn("sub/deeper"), scoreAndLock);
  const fs::path absolute = directory / "absolute.dat";
  ASSERT_TRUE(PlatformFiles::replaceFile(absolute.c_str(), oldBytes));
  EXPECT_EQ(fileBytes(absolute), oldBytes);
}

TEST_F(ReplaceFile, EveryStepIsAskedInOrder) {
  std::vector<ReplaceStep> steps;
  FileFaults::setHook([&steps](ReplaceStep step) {
    steps.push_back(step);
    return true;
  });
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_EQ(steps, (std::vector<ReplaceStep>{ReplaceStep::lock, ReplaceStep::createTemporary,
                                             ReplaceStep::write, ReplaceStep::flushFile,
                                             ReplaceStep::rename, ReplaceStep::flushDirectory}));
  steps.clear();
  std::optional<Bytes> seen;
  ASSERT_TRUE(updateTo("score.dat", seen).stored);
  // The second read is the look again right before the rename.
  EXPECT_EQ(steps, (std::vector<ReplaceStep>{ReplaceStep::lock, ReplaceStep::read,
                                             ReplaceStep::createTemporary, ReplaceStep::write,
                                             ReplaceStep::flushFile, ReplaceStep::read,
                                             ReplaceStep::rename, ReplaceStep::flushDirectory}));
}

// What another save does to score.dat while this one flushes its new file.
struct ChangedMeanwhileCase {
  const char* name;
  std::optional<Bytes> other; // the other save's file; none: it removed score.dat
  Bytes after;                // score.dat afterwards
  bool givesWay;              // the other save's file is left in place
  friend void PrintTo(const ChangedMeanwhileCase& c, std::ostream* out) { *out << c.name; }
};

class ChangedBeforeTheRenameTest : public ReplaceFile,
                                   public testing::WithParamInterface<ChangedMeanwhileCase> {};

// The update keeps the larger of the first byte it finds and its own 5;
// score.dat holds 1 when it starts, and something else by the time its
// new file is flushed. The change is made again on what is there then.
TEST_P(ChangedBeforeTheRenameTest, MakesTheChangeAgainOnWhatTheOtherSaveLeft) {
  const ChangedMeanwhileCase& meanwhile = GetParam();
  writeFileBytes("score.dat", {1});
  ino_t othersFile = 0;
  bool changed = false;
  FileFaults::setHook([&](ReplaceStep step) {
    if (step == ReplaceStep::flushFile && !changed) {
      changed = true;
      fs::remove("score.dat");
      if (meanwhile.other) {
        writeFileBytes("other.tmp", *meanwhile.other);
        fs::rename("other.tmp", "score.dat");
        othersFile = inodeOf("score.dat");
      }
    }
    return true;
  });
  std::vector<Bytes> seen;
  const Platform::FileUpdate update =
      PlatformFiles::updateFile("score.dat", 8, [&seen](std::span<const std::uint8_t> current) {
        seen.emplace_back(current.begin(), current.end());
        return Bytes{std::max<std::uint8_t>(5, current.empty() ? 0 : current[0])};
      });
  EXPECT_TRUE(update.stored) << update.failure;
  EXPECT_EQ(seen, (std::vector<Bytes>{{1}, meanwhile.other.value_or(Bytes{})}));
  EXPECT_EQ(fileBytes("score.dat"), meanwhile.after);
  EXPECT_EQ(meanwhile.givesWay, inodeOf("score.dat") == othersFile);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
}

INSTANTIATE_TEST_SUITE_P(
    Others, ChangedBeforeTheRenameTest,
    testing::Values(ChangedMeanwhileCase{"HigherIsKept", Bytes{9}, {9}, true},
                    ChangedMeanwhileCase{"LowerGetsTheChange", Bytes{3}, {5}, false},
                    ChangedMeanwhileCase{"LongerGetsTheChange", Bytes{9, 9}, {9}, false},
                    ChangedMeanwhileCase{"RemovedGetsTheChange", std::nullopt, {5}, false}),
    [](const testing::TestParamInfo<ChangedMeanwhileCase>& info) {
      return std::string(info.param.name);
    });

// Another save that changes the file during every flush of this one: the
// update gives up after a few rounds and leaves the other's file whole.
TEST_F(ReplaceFile, UpdateOfAFileThatKeepsChangingGivesUp) {
  writeFileBytes("score.dat", {1});
  std::uint8_t flushes = 0;
  FileFaults::setHook([&flushes](ReplaceStep step) {
    if (step == ReplaceStep::flushFile) {
      writeFileBytes("score.dat", {static_cast<std::uint8_t>(2 + flushes++ % 2)});
    }
    return true;
  });
  const Platform::FileUpdate update = PlatformFiles::updateFile(
      "score.dat", 8, [](std::span<const std::uint8_t>) { return Bytes{5}; });
  EXPECT_FALSE(update.stored);
  EXPECT_EQ(update.failure, "score.dat kept changing while it was saved");
  EXPECT_EQ(fileBytes("score.dat"), Bytes{static_cast<std::uint8_t>(2 + (flushes - 1) % 2)});
  EXPECT_EQ(namesIn(directory), scoreAndLock);
}

class ReplaceFileFailure : public ReplaceFile, public testing::WithParamInterface<ReplaceStep> {};

// With no write in place as a way out.
TEST_P(ReplaceFileFailure, BeforeTheRenameLeavesTheOldFileAndNoTemporary) {
  writeFileBytes("score.dat", oldBytes);
  refuse({GetParam(), ReplaceStep::writeInPlace});
  EXPECT_FALSE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_EQ(fileBytes("score.dat"), oldBytes);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
  std::optional<Bytes> seen;
  const Platform::FileUpdate update = updateTo("score.dat", seen);
  EXPECT_FALSE(update.stored);
  EXPECT_NE(update.failure.find("score.dat"), std::string::npos) << update.failure;
  EXPECT_EQ(fileBytes("score.dat"), oldBytes);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
}

INSTANTIATE_TEST_SUITE_P(Steps, ReplaceFileFailure,
                         testing::Values(ReplaceStep::createTemporary, ReplaceStep::write,
                                         ReplaceStep::flushFile, ReplaceStep::rename),
                         [](const testing::TestParamInfo<ReplaceStep>& info) {
                           return FileFaults::stepName(info.param);
                         });

// Once renamed the new file is in place and whole; the failure only means
// that the directory may not have reached the disk yet.
TEST_F(ReplaceFile, FailedDirectoryFlushReportsFailureWithTheNewFileWhole) {
  writeFileBytes("score.dat", oldBytes);
  FileFaults::failAt(ReplaceStep::flushDirectory);
  EXPECT_FALSE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
}

// An I/O error while reading the old file: it is kept as it is, and the
// change is never asked for.
TEST_F(ReplaceFile, UpdateOfAFileThatCannotBeReadKeepsIt) {
  writeFileBytes("score.dat", oldBytes);
  FileFaults::failAt(ReplaceStep::read);
  std::optional<Bytes> seen;
  const Platform::FileUpdate update = updateTo("score.dat", seen);
  EXPECT_FALSE(update.stored);
  EXPECT_EQ(update.failure, "score.dat cannot be read (Input/output error); it is kept as it is");
  EXPECT_FALSE(seen.has_value());
  EXPECT_EQ(fileBytes("score.dat"), oldBytes);
}

TEST_F(ReplaceFile, UpdateIsHandedTheOldBytesUpToItsLimit) {
  std::optional<Bytes> seen;
  ASSERT_TRUE(updateTo("score.dat", seen).stored);
  EXPECT_EQ(seen, Bytes{}) << "no file: nothing";
  writeFileBytes("score.dat", oldBytes);
  ASSERT_TRUE(updateTo("score.dat", seen, 3).stored);
  EXPECT_EQ(seen, (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(::mkfifo("fifo.dat", 0644), 0);
  ASSERT_TRUE(updateTo("fifo.dat", seen).stored) << "a FIFO is no file to read";
  EXPECT_EQ(seen, Bytes{});
  EXPECT_EQ(fileBytes("fifo.dat"), newBytes);
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
}

TEST_F(ReplaceFile, DirectoryInTheWayIsNotReplaced) {
  fs::create_directory("score.dat");
  writeFileBytes("score.dat/inside", oldBytes);
  EXPECT_FALSE(PlatformFiles::replaceFile("score.dat", newBytes));
  std::optional<Bytes> seen;
  EXPECT_EQ(updateTo("score.dat", seen).failure, "score.dat is a folder; it is kept as it is");
  EXPECT_TRUE(fs::is_directory("score.dat"));
  EXPECT_EQ(fileBytes("score.dat/inside"), oldBytes);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
}

TEST_F(ReplaceFile, NewFileKeepsTheOldOnesPermissionBits) {
  for (const mode_t mode : {0600, 0640, 0444, 0755}) {
    writeFileBytes("score.dat", oldBytes);
    ASSERT_EQ(::chmod("score.dat", mode), 0);
    ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes)) << std::oct << mode;
    EXPECT_EQ(fileBytes("score.dat"), newBytes);
    EXPECT_EQ(modeOf("score.dat"), mode) << std::oct << mode;
    fs::remove("score.dat");
  }
  ::umask(077);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_EQ(modeOf("score.dat"), 0600u) << "a new file follows the umask";
}

struct LinkCase {
  const char* name;
  // Makes score.dat a link to `target` and prepares its surroundings.
  std::function<void()> make;
  bool followed;
  friend void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.name; }
};

class SymbolicLinkTest : public ReplaceFile, public testing::WithParamInterface<LinkCase> {};

// A followed link stays a link and its target (in the target's folder, with
// that folder's lock) gets the new bytes; a link that is not followed is
// replaced by a plain file and its target keeps its bytes.
TEST_P(SymbolicLinkTest, IsFollowedOnlyWhenThePlayerAloneKeepsIt) {
  fs::create_directory("real");
  writeFileBytes("real/best.dat", oldBytes);
  GetParam().make();
  const bool saved = PlatformFiles::replaceFile("score.dat", newBytes);
  std::error_code ignored;
  fs::permissions(".",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
                  ignored);
  ASSERT_TRUE(saved);
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
  if (GetParam().followed) {
    EXPECT_TRUE(fs::is_symlink("score.dat"));
    EXPECT_EQ(fileBytes("real/best.dat"), newBytes);
    EXPECT_TRUE(fs::exists("real/.best.dat.lock")) << "locked in the target's folder";
    for (const std::string& name : namesIn("real")) {
      EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
  } else {
    EXPECT_FALSE(fs::is_symlink("score.dat"));
    EXPECT_EQ(fileBytes("real/best.dat"), oldBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Links, SymbolicLinkTest,
    testing::Values(
        LinkCase{"PlayersOwnInAFolderOnlyThePlayerWrites",
                 [] { fs::create_symlink("real/best.dat", "score.dat"); }, true},
        LinkCase{"ByAbsolutePath",
                 [] { fs::create_symlink(fs::absolute("real/best.dat"), "score.dat"); }, true},
        LinkCase{"ThroughALinkToALink",
                 [] {
                   fs::create_symlink("best.dat", "real/again.dat");
                   fs::create_symlink("real/again.dat", "score.dat");
                 },
                 true},
        LinkCase{"ToNothing", [] { fs::create_symlink("real/nothing", "score.dat"); }, false},
        LinkCase{"ToAFolder", [] { fs::create_symlink("real", "score.dat"); }, false},
        LinkCase{"InAFolderOthersMayWrite",
                 [] {
                   fs::create_symlink("real/best.dat", "score.dat");
                   fs::permissions(".", fs::perms::all);
                 },
                 false},
        LinkCase{"InAFolderItsGroupMayWrite",
                 [] {
                   fs::create_symlink("real/best.dat", "score.dat");
                   fs::permissions(".", fs::perms::group_write, fs::perm_options::add);
                 },
                 false}),
    [](const testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// Only root can make a link that belongs to someone else.
TEST_F(ReplaceFile, LinkOfAnotherUserIsReplacedByAPlainFile) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the link away";
  }
  writeFileBytes("elsewhere", oldBytes);
  fs::create_symlink("elsewhere", "score.dat");
  ASSERT_EQ(::lchown("score.dat", 65534, 65534), 0);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_FALSE(fs::is_symlink("score.dat"));
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
  EXPECT_EQ(fileBytes("elsewhere"), oldBytes);
}

// The folder refuses the temporary file: the bytes go into the old file
// itself (the same file, its bits and all); when that is refused too, the
// old file stays and the failure says both.
TEST_F(ReplaceFile, FolderThatRefusesTheTemporaryGetsTheBytesInPlace) {
  writeFileBytes("score.dat", Bytes(40, 'x'));
  ::chmod("score.dat", 0660);
  const ino_t before = inodeOf("score.dat");
  FileFaults::failAt(ReplaceStep::createTemporary);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_EQ(fileBytes("score.dat"), newBytes) << "the longer old file is cut";
  EXPECT_EQ(inodeOf("score.dat"), before);
  EXPECT_EQ(modeOf("score.dat"), 0660u);

  refuse({ReplaceStep::createTemporary, ReplaceStep::writeInPlace});
  std::optional<Bytes> seen;
  const Platform::FileUpdate update = updateTo("score.dat", seen);
  EXPECT_FALSE(update.stored);
  EXPECT_EQ(update.failure, "no new score.dat can be made (Permission denied) and the old one "
                            "cannot be written (Permission denied)");
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
}

// For real, as a user the folder's permissions bind (root's are not).
TEST_F(ReplaceFile, ReadOnlyFolderWithAWritableFileIsWrittenInPlace) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "permissions do not stop root; savefaults_test runs this as another user";
  }
  fs::create_directory("locked");
  writeFileBytes("locked/score.dat", oldBytes);
  ASSERT_EQ(::chmod("locked", 0555), 0);
  const bool replaced = PlatformFiles::replaceFile("locked/score.dat", newBytes);
  ::chmod("locked", 0755);
  EXPECT_TRUE(replaced);
  EXPECT_EQ(fileBytes("locked/score.dat"), newBytes);
  EXPECT_EQ(namesIn("locked"), std::vector<std::string>{"score.dat"});
}

// A kill between the temporary's creation and the rename leaves the
// temporary; the next save removes those of processes that are gone, and
// nothing else.
TEST_F(ReplaceFile, SaveRemovesLeftoversOfGoneProcessesOnly) {
  const std::string gone = std::to_string(goneProcess());
  const std::string alive = std::to_string(::getppid());
  // Of both patterns: the random part of today's, the counter of the older.
  const std::vector<std::string> removed{".score.dat." + gone + ".0.tmp",
                                         ".score.dat." + gone + ".17.tmp",
                                         ".score.dat." + gone + ".aZ09bY.tmp"};
  const std::vector<std::string> kept{
      ".score.dat." + alive + ".3.tmp",     ".score.dat." + alive + ".Qw3rTy.tmp",
      ".score.dat." + gone + ".x.tmp",      ".score.dat." + gone + ".aZ09bY7.tmp",
      ".score.dat." + gone + ".aZ-9bY.tmp", ".score.dat." + gone + ".tmp",
      ".other.dat." + gone + ".0.tmp",      "score.dat." + gone + ".0.tmp",
      ".score.dat." + gone + ".0.tmp.keep"};
  for (const std::string& name : removed) {
    writeFileBytes(name, oldBytes);
  }
  for (const std::string& name : kept) {
    writeFileBytes(name, oldBytes);
  }
  fs::create_directory(".score.dat." + gone + ".1.tmp");
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  std::vector<std::string> expected = kept;
  expected.push_back(".score.dat." + gone + ".1.tmp");
  expected.push_back(lockName);
  expected.push_back("score.dat");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(namesIn(directory), expected);
}

TEST_F(ReplaceFile, LeftoverOfAnotherUserIsKept) {
  if (::geteuid() != 0) {
    GTEST_SKIP() << "needs root to give the file away";
  }
  const std::string leftover = ".score.dat." + std::to_string(goneProcess()) + ".0.tmp";
  writeFileBytes(leftover, oldBytes);
  ASSERT_EQ(::chown(leftover.c_str(), 65534, 65534), 0);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  EXPECT_TRUE(fs::exists(leftover));
}

// Another program holds the lock for a while and changes the file meanwhile:
// the update waits for it and works on what it left.
TEST_F(ReplaceFile, UpdateWaitsForTheLockAndReadsWhatTheHolderLeft) {
  writeFileBytes("score.dat", oldBytes);
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t holder = ::fork();
  ASSERT_NE(holder, -1);
  if (holder == 0) {
    const int lock = ::open(lockName.c_str(), O_RDONLY | O_CREAT, 0644);
    const bool had = lock >= 0 && ::flock(lock, LOCK_EX) == 0;
    const char one = 1;
    if (::write(locked[1], &one, 1) != 1) {
      ::_exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    writeFileBytes("score.dat", Bytes{'h', 'e', 'l', 'd'});
    ::_exit(had ? 0 : 1);
  }
  ::close(locked[1]);
  char one = 0;
  ASSERT_EQ(::read(locked[0], &one, 1), 1);
  ::close(locked[0]);
  std::optional<Bytes> seen;
  EXPECT_TRUE(updateTo("score.dat", seen).stored);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the holder had the lock";
  EXPECT_EQ(seen, (Bytes{'h', 'e', 'l', 'd'}));
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
}

// A lock that is never given back (its holder stopped in the middle of a
// save) costs a short wait, and the save happens all the same.
TEST_F(ReplaceFile, LockNeverGivenBackDelaysTheSaveButDoesNotDropIt) {
  writeFileBytes("score.dat", oldBytes);
  const int lock = ::open(lockName.c_str(), O_RDONLY | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  std::optional<Bytes> seen;
  EXPECT_TRUE(updateTo("score.dat", seen).stored);
  ::close(lock);
  EXPECT_EQ(seen, oldBytes);
  EXPECT_EQ(fileBytes("score.dat"), newBytes);
}

// A lock file that cannot serve (a FIFO, a link) is not waited on.
TEST_F(ReplaceFile, LockFileThatIsNoFileIsPassedBy) {
  ASSERT_EQ(::mkfifo(lockName.c_str(), 0644), 0);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", newBytes));
  fs::remove(lockName);
  fs::create_symlink("elsewhere", lockName);
  ASSERT_TRUE(PlatformFiles::replaceFile("score.dat", oldBytes));
  EXPECT_FALSE(fs::exists("elsewhere"));
  EXPECT_EQ(fileBytes("score.dat"), oldBytes);
}

// Beyond the file-size limit the write fails and the program goes on: no
// SIGXFSZ ends it, and the old file stays.
TEST_F(ReplaceFile, FileSizeLimitFailsTheSaveAndTheProgramGoesOn) {
  writeFileBytes("score.dat", oldBytes);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_FSIZE, &none);
    const bool saved = PlatformFiles::replaceFile("score.dat", newBytes);
    ::_exit(saved ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported failure";
  EXPECT_EQ(fileBytes("score.dat"), oldBytes);
  EXPECT_EQ(namesIn(directory), scoreAndLock);
}

TEST_F(ReplaceFile, UnusablePathsFail) {
  EXPECT_FALSE(PlatformFiles::replaceFile("missing/score.dat", newBytes));
  EXPECT_FALSE(PlatformFiles::replaceFile("", newBytes));
  EXPECT_FALSE(PlatformFiles::replaceFile(nullptr, newBytes));
  EXPECT_FALSE(PlatformFiles::replaceFile("sub/", newBytes));
  EXPECT_TRUE(namesIn(directory).empty());
}
