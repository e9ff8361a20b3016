// What the server answers to each request: the pages, the registration, the
// JSON ranking, the health check and the static files; every refusal with
// its status and a page that says why.
#pragma once

#include "ranking/formdecoding.h"
#include "ranking/httpexchange.h"
#include "ranking/pagecache.h"
#include "ranking/pages.h"
#include "ranking/ratelimiter.h"
#include "ranking/store.h"
#include "ranking/webgame.h"

#include <functional>

namespace Ranking {

inline constexpr int defaultRegistrationsPerMinute = 10;

class RequestHandler {
public:
  // Seconds since the epoch, for the time of a registration.
  using WallClock = std::function<std::int64_t()>;

  // With a web game, its files are served at /play/ and the pages link
  // to it.
  RequestHandler(Store& store, int registrationsPerMinute, WallClock wallClock = {},
                 const WebGame* webGame = nullptr);

  // Never throws: a fault becomes a 500 page, an unavailable store a 503 one.
  HttpResponse handle(const HttpRequest& request);

private:
  HttpResponse route(const HttpRequest& request, std::string_view path, std::string_view query);
  HttpResponse rankingScript(const HttpRequest& request, std::string_view query);
  // A score whose two numbers checked out, with the numbers as they came.
  struct CheckedScore {
    std::uint32_t score;
    std::int32_t cryptScoreNumber;
    std::int32_t checksumNumber;
  };
  static CheckedScore checkedScore(const std::vector<FormField>& fields);

  HttpResponse showRegistry(const std::vector<FormField>& fields);
  // The score, its rank, the form (with the name typed and why it was
  // refused, if it was) and the top of the ranking.
  HttpResponse registrationPage(const CheckedScore& checked, std::string typedName,
                                std::string problem);
  HttpResponse showRanking(const std::vector<FormField>& fields);
  HttpResponse registerScore(const HttpRequest& request);
  HttpResponse rankingPage(std::int64_t page, std::int64_t markedId, const std::string& message);
  HttpResponse apiRanking(std::string_view query);
  HttpResponse health();
  HttpResponse errorPage(int status, const std::string& heading, const std::string& message);
  // The error page, or for the JSON API {"error": message}.
  HttpResponse failure(std::string_view path, int status, const std::string& heading,
                       const std::string& message);

  Store& store;
  Pages pages;
  PageCache cache;
  RateLimiter registrations;
  WallClock wallClock;
  const WebGame* webGame;
};

} // namespace Ranking
