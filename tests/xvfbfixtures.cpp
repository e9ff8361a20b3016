/*
 * Gets a test case its X server, new or shared, looking for Xvfb first so that its absence skips
 * the case.
 */
#include "tests/xvfbfixtures.h"

#include <unistd.h>

namespace XvfbHarness {

void OwnXvfbTest::startServer(int width, int height) {
  if (!XvfbServer::installed()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  server = std::make_unique<XvfbServer>(width, height);
  ASSERT_TRUE(server->running()) << "Xvfb did not start";
}

void SharedXvfbTest::SetUp() {
  // Armed before the server is requested, so a hang during start-up is cut off too.
  alarm(secondsToWatchdog);
  if (!XvfbServer::installed()) {
    GTEST_SKIP() << "Xvfb is not installed";
  }
  server = &XvfbServer::shared();
  ASSERT_TRUE(server->running()) << "Xvfb did not start";
  server->useInThisProcess();
}

} // namespace XvfbHarness
