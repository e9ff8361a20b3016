// The fixtures of the cases that need a real X display. Each skips its case
// when Xvfb is not installed and fails it when the server does not come up.
#pragma once

#include "tests/xvfb.h"

#include <gtest/gtest.h>

#include <memory>

namespace XvfbHarness {

// A server of the case's own, for programs run beside the test: started by
// startServer() (from SetUp, where a skip or failure ends the case before
// its body) and stopped with the case, or earlier by the case itself.
class OwnXvfbTest : public testing::Test {
protected:
  void startServer(int width = 1280, int height = 1024);

  std::unique_ptr<XvfbServer> server;
};

// SDL in the test process itself on the process's one server
// (XvfbServer::shared()), under a watchdog: a case still running after that
// many seconds is ended by SIGALRM's default action, and fails.
class SharedXvfbTest : public testing::Test {
protected:
  explicit SharedXvfbTest(unsigned watchdogSeconds) : secondsToWatchdog(watchdogSeconds) {}
  void SetUp() override;

  XvfbServer* server = nullptr;

private:
  unsigned secondsToWatchdog;
};

} // namespace XvfbHarness
