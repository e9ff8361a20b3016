// What the server answers to each request: the pages, the registration, the
// JSON ranking, the health check and the static files; every refusal with
// its status and a page that says why. It also tells which requests need the
// store, so that the HTTP server answers the others on the connections'
// threads and sends these to threads that may wait for the disk.
#pragma once

#include "framework/replayfile.h"
#include "ranking/http/formdecoding.h"
#include "ranking/http/formorigin.h"
#include "ranking/http/httpexchange.h"
#include "ranking/http/ratelimiter.h"
#include "ranking/http/webgame.h"
#include "ranking/pages/pagecache.h"
#include "ranking/pages/pages.h"
#include "ranking/stores/store.h"

#include <functional>
#include <optional>

namespace Ranking {

inline constexpr int defaultRegistrationsPerMinute = 10;

// What the server takes of replays and how many it keeps waiting.
struct ReplayRules {
  // The largest replay file the game writes and the verifier reads.
  std::size_t maximumBytes = Morvane::ReplayFile::maxBytes;
  // Posted replays not registered yet, and registered ones waiting for a
  // verifier: past these the server answers 503 until some are done.
  std::int64_t maximumWaiting = 10'000;
  std::int64_t maximumQueued = 1'000;
  // Registrations without a replay are refused.
  bool required = false;
  // Called after a replay was queued (a verifier of this instance looks).
  std::function<void()> queued;
};

class RequestHandler {
public:
  // Seconds since the epoch, for the time of a registration.
  using WallClock = std::function<std::int64_t()>;

  // With a web game, its files are served at /play/ and the pages link
  // to it. A registration posted from another site than formOrigin's is
  // refused.
  RequestHandler(Store& store, int registrationsPerMinute, WallClock wallClock = {},
                 const WebGame* webGame = nullptr, FormOrigin formOrigin = FormOrigin(),
                 ReplayRules replayRules = {});
  // The routes answer through this object.
  RequestHandler(const RequestHandler&) = delete;
  RequestHandler& operator=(const RequestHandler&) = delete;

  // The answer when it needs no store (a file, a cached page, a refusal);
  // empty when the request reads or writes the store, to be handle()d then
  // where waiting for the disk keeps no one else waiting. Never throws.
  std::optional<HttpResponse> answerWithoutStore(const HttpRequest& request);
  // The answer to any request. Never throws: a fault becomes a 500 page, an
  // unavailable store a 503 one.
  HttpResponse handle(const HttpRequest& request);
  // The most bytes a request's body to TARGET may have: a replay's, or
  // OTHERWISE.
  std::size_t bodyLimit(std::string_view target, std::size_t otherwise) const;
  // The pages that list entries change: cached ones are dropped.
  void registrationsChanged();

private:
  enum class StoreUse { forbidden, allowed };
  // Empty only when the store was needed and forbidden.
  using Answer = std::optional<HttpResponse>;
  struct Request {
    const HttpRequest& http;
    std::string_view path;
    std::string_view query;
    StoreUse storeUse;
  };
  // The one list of what the server answers: a request whose path no route
  // takes is not found, one whose method its route does not list is not
  // allowed.
  struct Route {
    std::string_view path;
    // The route takes every path that begins with `path`.
    bool prefix = false;
    // As the Allow header lists them.
    std::string_view methods;
    // Its failures come as {"error": message} rather than as an error page.
    bool jsonFailures = false;
    std::function<Answer(const Request&)> answer;
  };
  static std::vector<Route> routesOf(RequestHandler& handler, const WebGame* webGame);
  const Route* routeOf(std::string_view path) const;

  Answer answer(const HttpRequest& request, StoreUse storeUse);
  Answer route(const Request& request);
  Answer rankingScript(const Request& request);
  // /play alone moves to /play/; what else begins with /play is not found.
  Answer webGameFile(const WebGame& webGame, const Request& request);
  // A score whose two numbers checked out, with the numbers as they came.
  struct CheckedScore {
    std::uint32_t score;
    std::int32_t cryptScoreNumber;
    std::int32_t checksumNumber;
    // The token of the replay that came with it; empty when none did.
    std::string replayToken;
  };
  static CheckedScore checkedScore(const std::vector<FormField>& fields);

  // The score, its rank, the form (with the name typed and why it was
  // refused, if it was) and the top of the ranking.
  HttpResponse registrationPage(const CheckedScore& checked, std::string typedName,
                                std::string problem);
  // A page of the ranking, from the cache when it holds it.
  Answer showRanking(const std::vector<FormField>& fields, StoreUse storeUse);
  // The answer kept under the key, or one render()ed from the store and kept;
  // empty when it must be rendered and the store is forbidden.
  Answer cachedAnswer(const std::string& key, StoreUse storeUse, std::string contentType,
                      const std::function<std::string()>& render);
  HttpResponse registerScore(const HttpRequest& request);
  // The registration of a score that came with its replay: queued for a
  // verifier, the player sent on to the verification's page.
  HttpResponse queueReplay(const CheckedScore& checked, const std::string& name);
  Answer uploadReplay(const Request& request);
  Answer verification(const Request& request);
  // A registration refused for the client's rate, with when to come back.
  HttpResponse tooManyRegistrations(const std::string& client);
  // Refused where replays are required.
  HttpResponse replayMissing();
  HttpResponse rankingPage(std::int64_t page, std::int64_t markedId,
                           std::optional<RankingMessage> message);
  Answer apiRanking(const Request& request);
  std::string apiDocument(std::int64_t offset, std::int64_t limit);
  // The verified entry named in the query: its replay's bytes, or
  // (without ITSBYTES) its name, score and date as JSON.
  Answer entryReplay(const Request& request, bool itsBytes);
  Answer health(StoreUse storeUse);
  HttpResponse notFound();
  HttpResponse errorPage(int status, const std::string& heading, const std::string& message);
  // The error page, or for a route of JSON failures {"error": message}.
  HttpResponse failure(std::string_view path, int status, const std::string& heading,
                       const std::string& message);

  Store& store;
  Pages pages;
  PageCache cache;
  RateLimiter registrations;
  FormOrigin formOrigin;
  ReplayRules replayRules;
  WallClock wallClock;
  const std::vector<Route> routes;
};

} // namespace Ranking
