// A plain HTTP/1.1 client for the tests: one request a connection, with a
// time limit, so a server that hangs fails the case instead of stalling it.
#pragma once

#include <chrono>
#include <string>

namespace RankingTests {

struct HttpAnswer {
  // 0 when no answer came: refused, reset or timed out.
  int status = 0;
  std::string body;
};

HttpAnswer httpGet(unsigned short port, const std::string& target,
                   std::chrono::milliseconds limit = std::chrono::seconds(10));
// A form (application/x-www-form-urlencoded) posted to TARGET.
HttpAnswer httpPostForm(unsigned short port, const std::string& target, const std::string& form,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace RankingTests
