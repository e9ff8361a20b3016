// The SQLite file of the real server changed under it by an administrator:
// deleted, moved away or replaced while it runs, or made read-only for a
// moment. What the clients receive, what /healthz says and what the
// database at the path holds afterwards.
#include "tests/ranking/rankingserverprocess.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <ostream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using RankingTests::apiRanking;
using RankingTests::postForm;
using RankingTests::RankingServerProcess;
using RankingTests::registrationFields;
using RankingTests::Reply;
using RankingTests::request;

// Each test gets its own scratch directory and one database path in it. Every server a test starts
// opens that same path, so a second one shows what the first left on disk.
class DiskFixture : public testing::Test {
protected:
  // The counter gives each server its own log, "server-1.log" and then "server-2.log". A failed
  // start is recorded with EXPECT because gtest's fatal assertions need a function returning void,
  // so the caller gets the object even then.
  std::unique_ptr<RankingServerProcess> start() {
    auto server = std::make_unique<RankingServerProcess>(
        scratch.path / ("server-" + std::to_string(++servers) + ".log"),
        std::vector<std::string>{"--database", "sqlite:" + path.string(), "--rate-limit", "0"});
    EXPECT_TRUE(server->started()) << server->log();
    return server;
  }

  // Registers these names at once, one client each; the statuses in order.
  static std::vector<int> registerAtOnce(unsigned short port,
                                         const std::vector<std::string>& names) {
    // Sized before the threads start: each thread writes only its own element, so no lock is
    // needed as long as the vector is not resized.
    std::vector<int> statuses(names.size());
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The index is copied because the loop goes on changing it. The rest is taken by reference,
      // which holds only because the threads are joined before this function returns.
      clients.emplace_back([&, i] {
        statuses[i] =
            postForm(port, registrationFields(static_cast<std::uint32_t>(100 + i), names[i]))
                .status;
      });
    }
    for (std::thread& client : clients) {
      client.join();
    }
    return statuses;
  }

  static std::vector<std::string> numbered(const std::string& prefix, int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      names.push_back(prefix + " " + std::to_string(i));
    }
    return names;
  }

  ScratchDirectory scratch;
  // Built from scratch, so it must stay declared after it: members are initialized in the order of
  // declaration.
  std::filesystem::path path = scratch.path / "ranking.sqlite";
  int servers = 0;
};

struct FileFault {
  const char* name;
  std::function<void(const std::filesystem::path& database)> apply;

  friend void PrintTo(const FileFault& fault, std::ostream* out) { *out << fault.name; }
};

class DatabaseFileFaultTest : public DiskFixture, public testing::WithParamInterface<FileFault> {};

// Whatever the server answers while its file is not the one at its path is
// a 503: a registration stored into a file nobody opens again would be lost.
TEST_P(DatabaseFileFaultTest, AnswersUnavailableAndStoresNothingOutOfSight) {
  auto server = start();
  // Proves that the server stores and is healthy before the fault, so that a later 503 comes from
  // the fault.
  ASSERT_EQ(postForm(server->port(), registrationFields(50, "Before")).status, 200);
  ASSERT_EQ(request(server->port(), "GET", "/healthz").status, 200);
  GetParam().apply(path);
  const std::vector<std::string> during = numbered("During", 12);
  for (const int status : registerAtOnce(server->port(), during)) {
    EXPECT_EQ(status, 503);
  }
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 503);
  // A wait of no length only polls: an empty result means that the process is still running.
  EXPECT_FALSE(server->wait(0ms).has_value()) << "the server died";
  server->signal(SIGTERM);
  const std::optional<int> status = server->wait(10s);
  ASSERT_TRUE(status.has_value());
  // Any exit code passes, only death by a signal fails. The signal number has a meaning only in
  // that failing case, the only one in which it is printed.
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                  << server->log();
  auto again = start();
  // Looks only for refused names. "Before" is not expected, since after a deletion its file is
  // gone from the path.
  for (const std::string& name : apiRanking(again->port(), "limit=100").names) {
    EXPECT_TRUE(name.rfind("During", 0) != 0) << name << " is stored though refused";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DatabaseFileFaultTest,
    testing::Values(FileFault{"Deleted",
                              [](const std::filesystem::path& database) {
                                // Unlinking takes away the name only: a process that has the file
                                // open can go on using it, although the path is empty.
                                std::filesystem::remove(database);
                              }},
                    FileFault{"DeletedWithItsLogs",
                              [](const std::filesystem::path& database) {
                                // The empty suffix is the database itself. Removing a file that
                                // does not exist returns false instead of throwing, so a missing
                                // log does no harm.
                                for (const char* suffix : {"", "-wal", "-shm"}) {
                                  std::filesystem::remove(database.string() + suffix);
                                }
                              }},
                    FileFault{"ReplacedByACopy",
                              [](const std::filesystem::path& database) {
                                // The copy holds the same bytes but is another file, and the
                                // rename puts it in place in one step, so the path is never empty.
                                const std::filesystem::path copy = database.string() + ".copy";
                                std::filesystem::copy_file(database, copy);
                                std::filesystem::rename(copy, database);
                              }}),
    [](const testing::TestParamInfo<FileFault>& info) { return std::string(info.param.name); });

TEST_F(DiskFixture, TheFileMovedBackServesAgain) {
  auto server = start();
  ASSERT_EQ(postForm(server->port(), registrationFields(50, "Before")).status, 200);
  const std::filesystem::path aside = scratch.path / "aside.sqlite";
  // A rename keeps the file itself, so moving it back returns the very file the server opened, not
  // a copy.
  std::filesystem::rename(path, aside);
  EXPECT_EQ(postForm(server->port(), registrationFields(60, "Away")).status, 503);
  std::filesystem::rename(aside, path);
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 200);
  EXPECT_EQ(postForm(server->port(), registrationFields(70, "Back")).status, 200);
  // Highest score first: 70, then 50. "Away" with 60 would stand between them had it been stored.
  EXPECT_EQ(apiRanking(server->port()).names, (std::vector<std::string>{"Back", "Before"}));
}

// Makes the file read-only for its life: the immutable flag for root (whom
// file modes do not stop), the file's mode for anyone else.
class ReadOnlyFile {
public:
  explicit ReadOnlyFile(const std::filesystem::path& path) : path(path) { set(true); }
  ~ReadOnlyFile() { release(); }
  void release() {
    // Clearing the state also resets the flag, so the destructor does nothing after an earlier
    // release.
    if (readOnly) {
      set(false);
    }
  }
  bool readOnly = false;

private:
  void set(bool on) {
    if (geteuid() != 0) {
      // True only if the change succeeded and was to read-only; switching back leaves it false.
      readOnly = chmod(path.c_str(), on ? 0444 : 0644) == 0 && on;
      return;
    }
    // Opening for reading is enough to change the flags, and an immutable file could not be opened
    // for writing when the flag has to come off.
    const int file = open(path.c_str(), O_RDONLY);
    int flags = 0;
    // Setting replaces the whole set of flags, so the present ones are read first and only the
    // immutable bit changes. Where the file system refuses, readOnly stays false and the test is
    // skipped.
    if (file >= 0 && ioctl(file, FS_IOC_GETFLAGS, &flags) == 0) {
      flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
      readOnly = ioctl(file, FS_IOC_SETFLAGS, &flags) == 0 && on;
    }
    if (file >= 0) {
      close(file);
    }
  }
  std::filesystem::path path;
};

TEST_F(DiskFixture, ADatabaseReadOnlyForAMomentRecoversByItself) {
  auto server = start();
  ASSERT_EQ(postForm(server->port(), registrationFields(50, "Before")).status, 200);
  std::vector<std::string> answered{"Before"};
  {
    // Lives until the end of this block, which makes the file writable again, also when the test
    // is skipped.
    ReadOnlyFile readOnly(path);
    if (!readOnly.readOnly) {
      GTEST_SKIP() << "this file system cannot make the file read-only";
    }
    const std::vector<std::string> during = numbered("During", 6);
    const std::vector<int> statuses = registerAtOnce(server->port(), during);
    for (std::size_t i = 0; i < during.size(); ++i) {
      // Either answer is allowed here, but a 200 is a promise: its name must be found after the
      // restart.
      EXPECT_TRUE(statuses[i] == 200 || statuses[i] == 503) << statuses[i];
      if (statuses[i] == 200) {
        answered.push_back(during[i]);
      }
    }
  }
  // Writable again: served within a few seconds, without a restart.
  int status = 0;
  // Up to 50 tries with 100 ms between them, so about five seconds plus the time of the requests.
  for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
    status = postForm(server->port(), registrationFields(900, "After")).status;
    if (status != 200) {
      std::this_thread::sleep_for(100ms);
    }
  }
  ASSERT_EQ(status, 200) << server->log();
  answered.push_back("After");
  EXPECT_EQ(request(server->port(), "GET", "/healthz").status, 200);
  server->signal(SIGTERM);
  ASSERT_TRUE(server->wait(10s));
  auto again = start();
  const std::vector<std::string> stored = apiRanking(again->port(), "limit=100").names;
  // Checked in one direction only: each name answered with 200 must be stored, while a refused one
  // found in the database does not fail the test.
  for (const std::string& name : answered) {
    EXPECT_NE(std::find(stored.begin(), stored.end(), name), stored.end()) << name;
  }
}

} // namespace
