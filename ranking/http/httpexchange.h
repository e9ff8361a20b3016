// A request and its response as the request handler sees them, apart from
// the HTTP library that reads and writes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Ranking {

struct HttpRequest {
  std::string method; // "GET", "HEAD", "POST" ...
  std::string target; // path and query, as sent
  std::string contentType;
  std::string body;
  std::string client;         // whom the rate limit counts (see ClientAddressRules)
  std::string acceptEncoding; // for the web game's files
  std::string ifNoneMatch;
  // Where a form came from, as a browser tells (see FormOrigin).
  std::string host;
  std::string origin;
  std::string fetchSite; // Sec-Fetch-Site
};

struct HttpResponse {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // For the log: a short name of what was asked, never the query's numbers.
  std::string logPath;
};

} // namespace Ranking
