// A test's scratch folder and the real servers it starts there on one
// database, the rate limit off unless the arguments set it, each logging
// into a file of its own: the fixture of the replays' server tests.
#pragma once

#include "tests/ranking/rankingserverprocess.h"
#include "tests/scratchdirectory.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace RankingTests {

class ReplayServerFixture : public testing::Test {
protected:
  std::unique_ptr<RankingServerProcess> start(const std::string& database,
                                              std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(), {"--database", database, "--rate-limit", "0"});
    auto server = std::make_unique<RankingServerProcess>(
        scratch.path / ("server-" + std::to_string(++servers) + ".log"), arguments);
    EXPECT_TRUE(server->started()) << server->log();
    return server;
  }

  ScratchDirectory scratch;
  int servers = 0;
};

} // namespace RankingTests
