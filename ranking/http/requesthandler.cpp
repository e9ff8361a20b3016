/*
 * Turns a parsed HTTP request into a response by way of one table of routes. A request can be
 * tried twice: first with the store forbidden, where a handler returns nothing as soon as it would
 * need the database, then with the store allowed, where it must answer. Handlers therefore make
 * their cheap checks before that point and count or write after it. Rendered rankings are kept in
 * a shared cache that is emptied when a registration is added. Refusals are thrown as exceptions
 * and become error pages or JSON in one place, according to the route.
 */
#include "ranking/http/requesthandler.h"

#include "ranking/embeddedfiles.h"
#include "ranking/http/entitytag.h"
#include "ranking/http/formdecoding.h"
#include "ranking/http/playername.h"
#include "ranking/http/serverlog.h"
#include "ranking/protocol/address.h"
#include "ranking/protocol/scorecheck.h"
#include "ranking/verification/replayidentity.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <initializer_list>
#include <limits>

namespace Ranking {

namespace {

using RankingProtocol::scriptPath;

// Bounds what a client may ask for, so that (page - 1) * entriesPerPage stays within 64 bits. The
// product below is a constant expression: if it overflowed, it would not compile.
constexpr std::int64_t maximumPage = 10'000'000;
constexpr std::int64_t maximumOffset = maximumPage * entriesPerPage;
constexpr std::string_view formType = "application/x-www-form-urlencoded";
constexpr std::string_view replayType = "application/octet-stream";
// How long an idle page of a replay being verified waits before it asks
// again.
constexpr std::int64_t verificationRefreshSeconds = 2;
constexpr std::string_view apiRankingPath = "/api/ranking";
// A verified entry's replay never changes: any cache keeps it a day, and
// checks it again by its tag after that.
constexpr std::string_view entryReplayCacheControl = "public, max-age=86400";
// What the watch page shows of a verified entry, as JSON.
constexpr std::string_view apiEntryPath = "/api/entry";

// The pieces one after the other: the messages that name the protocol's
// keys and values.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (const std::string_view piece : pieces) {
    text.append(piece);
  }
  return text;
}

// ALLOWED is the route's own list of methods, sent as it stands in the Allow header that HTTP asks
// of a 405.
HttpResponse methodNotAllowed(std::string_view allowed) {
  HttpResponse response;
  response.status = 405;
  response.contentType = "text/plain; charset=utf-8";
  response.body = "Method not allowed\n";
  response.headers.emplace_back("Allow", std::string(allowed));
  return response;
}

// Whether a list such as "GET, HEAD" names the method.
bool listed(std::string_view methods, std::string_view method) {
  // Cuts one name off the front in each round. For "GET, HEAD" and HEAD: the comma is at 3, "GET"
  // differs, the rest from 5 is "HEAD"; there no comma is found, so substr takes the whole piece
  // and it matches. The separator is exactly a comma and one space, so the route table must write
  // its lists that way.
  while (!methods.empty()) {
    const std::size_t comma = methods.find(", ");
    if (methods.substr(0, comma) == method) {
      return true;
    }
    methods = comma == std::string_view::npos ? std::string_view() : methods.substr(comma + 2);
  }
  return false;
}

// NAME must be a file that embeddedFile knows, since its value is taken without a test. The bytes
// are copied into the response.
HttpResponse staticFile(std::string_view name, std::string contentType) {
  HttpResponse response;
  response.contentType = std::move(contentType);
  response.body = std::string(embeddedFile(name).value());
  response.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return response;
}

// title=rukato, and the command.
std::string commandOf(const std::vector<FormField>& fields) {
  using namespace RankingProtocol;
  const std::optional<std::string> titleValue = singleValue(fields, titleKey);
  // An absent title compares unequal as well, so it is refused just like a wrong one.
  if (titleValue != title) {
    throw BadRequest(
        joined({"This server keeps the ranking of RuKaTo only (", titleKey, "=", title, ")."}));
  }
  const std::optional<std::string> command = singleValue(fields, commandKey);
  if (!command) {
    throw BadRequest("The address names no command.");
  }
  return *command;
}

// The token of a replay named in FIELDS, empty when none is.
std::string replayTokenOf(const std::vector<FormField>& fields) {
  // A malformed token is refused, while an absent one becomes the empty string: callers test
  // empty() to learn whether the request came with a replay.
  const std::optional<std::string> token = singleValue(fields, RankingProtocol::replayKey);
  if (token && !isReplayToken(*token)) {
    throw BadRequest(joined({"The address's ", RankingProtocol::replayKey,
                             " is not a token this server gives. Open the ranking again from "
                             "the game."}));
  }
  return token.value_or(std::string());
}

// The library writes the JSON, so quotes and backslashes in the message are escaped.
HttpResponse jsonError(int status, const std::string& message) {
  HttpResponse response;
  response.status = status;
  response.contentType = "application/json";
  response.body = nlohmann::json{{"error", message}}.dump();
  return response;
}

// Sets the log's text to the script and its command. answer() fills in the path only where this is
// still empty, so what is set here stays.
HttpResponse withLogPath(HttpResponse response, std::string_view command) {
  response.logPath = joined({scriptPath, " ", command});
  return response;
}

} // namespace

// The store is kept by reference and the web game by pointer inside its route, so both must
// outlive the handler. The route table is built while the object is still being constructed; that
// works because its functions only hold the reference and are not called until a request comes.
RequestHandler::RequestHandler(Store& store, int registrationsPerMinute, WallClock wallClock,
                               const WebGame* webGame, FormOrigin formOrigin,
                               ReplayRules replayRules)
    : store(store), pages(webGame != nullptr), registrations(registrationsPerMinute),
      formOrigin(std::move(formOrigin)), replayRules(std::move(replayRules)),
      wallClock(std::move(wallClock)), routes(routesOf(*this, webGame)) {
  // The parameter of the same name has been moved from by now, hence this->. An empty function
  // means the system's time in seconds; a caller may pass its own clock instead.
  if (!this->wallClock) {
    this->wallClock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  }
}

// Builds the table that routeOf() searches from top to bottom. A route holds its path, whether
// that is a prefix, its methods, whether its failures are JSON, and its function. The functions
// refer to this very handler, so a copied or moved handler would carry routes that still call the
// old one.
std::vector<RequestHandler::Route> RequestHandler::routesOf(RequestHandler& handler,
                                                            const WebGame* webGame) {
  constexpr std::string_view read = "GET, HEAD";
  // The inner function keeps views of the name and the type, not copies: pass string literals,
  // which live as long as the program.
  const auto file = [](std::string_view path, std::string_view name, std::string_view type) {
    return Route{path, false, read, false, [name, type](const Request&) -> Answer {
                   return staticFile(name, std::string(type));
                 }};
  };
  std::vector<Route> routes{
      {scriptPath, false, "GET, HEAD, POST", false,
       [&handler](const Request& request) { return handler.rankingScript(request); }},
      {"/", false, read, false,
       [&handler](const Request& request) {
         return handler.showRanking(decodeForm(request.query), request.storeUse);
       }},
      {apiRankingPath, false, read, true,
       [&handler](const Request& request) { return handler.apiRanking(request); }},
      {apiEntryPath, false, read, true,
       [&handler](const Request& request) { return handler.entryReplay(request, false); }},
      {RankingProtocol::entryReplayPath, false, read, true,
       [&handler](const Request& request) { return handler.entryReplay(request, true); }},
      {RankingProtocol::replaysPath, false, "POST", true,
       [&handler](const Request& request) { return handler.uploadReplay(request); }},
      {RankingProtocol::verificationPath, false, read, false,
       [&handler](const Request& request) { return handler.verification(request); }},
      {"/healthz", false, read, false,
       [&handler](const Request& request) { return handler.health(request.storeUse); }},
      file("/ranking.css", "pages/static/ranking.css", "text/css; charset=utf-8"),
      file("/rukato.png", "pages/static/rukato.png", "image/png"),
      file("/favicon.ico", "pages/static/rukato.ico", "image/vnd.microsoft.icon"),
  };
  // Without a web game there is no such route, and its addresses get the ordinary 404. The prefix
  // leaves out the last character of webGamePath: were that "/play/", the route would match
  // "/play" too, which webGameFile() then redirects. It is added last, so the exact paths above
  // are tried first.
  if (webGame != nullptr) {
    const std::string_view folder = webGamePath.substr(0, webGamePath.size() - 1);
    routes.push_back({folder, true, read, false, [&handler, webGame](const Request& request) {
                        return handler.webGameFile(*webGame, request);
                      }});
  }
  return routes;
}

// Sorts out the three kinds of path that the shortened prefix lets through. With a webGamePath of
// "/play/", "/play/a.js" goes to the game, "/play" is redirected to "/play/" so that relative
// links resolve inside the folder, and "/playground" is not found.
RequestHandler::Answer RequestHandler::webGameFile(const WebGame& webGame, const Request& request) {
  if (request.path.starts_with(webGamePath)) {
    return webGame.respond(request.path, request.http);
  }
  if (request.path.size() < webGamePath.size()) {
    HttpResponse moved;
    moved.status = 301;
    moved.headers.emplace_back("Location", std::string(webGamePath));
    return moved;
  }
  return notFound();
}

// The pointer leads into the routes vector, so it holds only as long as that vector is left
// unchanged. The first match wins.
const RequestHandler::Route* RequestHandler::routeOf(std::string_view path) const {
  for (const Route& route : routes) {
    // Exact paths match to the last character: "/healthz/" does not find "/healthz".
    if (route.prefix ? path.starts_with(route.path) : path == route.path) {
      return &route;
    }
  }
  return nullptr;
}

// The score of the two numbers of a request, or BadRequest.
RequestHandler::CheckedScore RequestHandler::checkedScore(const std::vector<FormField>& fields) {
  using namespace RankingProtocol;
  const std::optional<std::string> cryptScoreText = singleValue(fields, cryptScoreKey);
  const std::optional<std::string> checksumText = singleValue(fields, checksumKey);
  // Both numbers are needed, as each serves to check the other; a lone one is refused before it is
  // parsed.
  if (!cryptScoreText || !checksumText) {
    throw BadRequest(joined(
        {"The address lacks the score's two numbers, ", cryptScoreKey, " and ", checksumKey, "."}));
  }
  // The score starts as 0 and is filled in below, once the two numbers have been found to agree.
  // The fields are evaluated from left to right, so a malformed number or token is reported before
  // a mismatch of the pair.
  CheckedScore checked{0, parseInt32(*cryptScoreText, cryptScoreKey),
                       parseInt32(*checksumText, checksumKey), replayTokenOf(fields)};
  const std::optional<std::uint32_t> score =
      ScoreCheck::scoreFromNumbers(checked.cryptScoreNumber, checked.checksumNumber);
  if (!score) {
    throw BadRequest("The score's two numbers do not belong together: the address was changed "
                     "or cut short. Open the ranking again from the game.");
  }
  checked.score = *score;
  return checked;
}

// An empty result is no error: it tells the caller that the answer needs the database and that the
// same request must go to handle().
std::optional<HttpResponse> RequestHandler::answerWithoutStore(const HttpRequest& request) {
  return answer(request, StoreUse::forbidden);
}

HttpResponse RequestHandler::handle(const HttpRequest& request) {
  // value() relies on handlers returning nothing only when the store is forbidden. A handler that
  // broke this would throw here, outside the catches of answer().
  return answer(request, StoreUse::allowed).value();
}

// Needed before the body is read, so it works from the target alone, whatever the method. The
// query is cut off first, so an upload address with one still gets the replay's limit; without a
// question mark, find gives npos and the whole target is compared.
std::size_t RequestHandler::bodyLimit(std::string_view target, std::size_t otherwise) const {
  return target.substr(0, target.find('?')) == RankingProtocol::replaysPath
             ? replayRules.maximumBytes
             : otherwise;
}

// For registrations that are added other than through registerScore(). Everything is dropped, not
// single pages: one new entry can shift ranks, totals and the top list in any kept answer.
void RequestHandler::registrationsChanged() {
  cache.clear();
}

// Splits the target, runs the route and turns what it throws into a response. The path and the
// query are views into http.target, so the request must stay alive and unchanged until this
// returns. "/?page=2" gives the path "/" and the query "page=2".
RequestHandler::Answer RequestHandler::answer(const HttpRequest& http, StoreUse storeUse) {
  const std::size_t question = http.target.find('?');
  const std::string_view target = http.target;
  const std::string_view path = target.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  Answer response;
  // The catch for std::exception must stay last, or it would take the narrower exceptions derived
  // from it. A refusal's text is shown to the client; the text of the other two goes to the log,
  // and the client gets a general sentence.
  try {
    response = route(Request{http, path, query, storeUse});
  } catch (const BadRequest& refusal) {
    response = failure(path, 400, "Bad request", refusal.what());
  } catch (const StoreUnavailable& unavailable) {
    logLine(std::string("rukato-ranking: the database is unavailable: ") + unavailable.what());
    response = failure(path, 503, "The ranking is resting",
                       "The ranking cannot be reached just now. Please try again in a "
                       "moment: a registration sent again is never stored twice.");
    response->headers.emplace_back("Retry-After", "5");
  } catch (const std::exception& fault) {
    logLine(std::string("rukato-ranking: fault while answering: ") + fault.what());
    response = failure(path, 500, "Something went wrong",
                       "The server failed to answer this request. A registration sent "
                       "again is never stored twice.");
  }
  // An empty response is left alone, since the second try will set its own. The path holds no
  // query, so what follows the question mark stays out of this text, and the cut at 64 characters
  // keeps a long address from filling the log.
  if (response && response->logPath.empty()) {
    response->logPath = std::string(path.size() > 64 ? path.substr(0, 64) : path);
  }
  return response;
}

// The path is looked up before the method, so an unknown address gets 404 whatever the method, and
// 405 is kept for a known one.
RequestHandler::Answer RequestHandler::route(const Request& request) {
  const Route* found = routeOf(request.path);
  if (found == nullptr) {
    return notFound();
  }
  if (!listed(found->methods, request.http.method)) {
    return methodNotAllowed(found->methods);
  }
  return found->answer(request);
}

RequestHandler::Answer RequestHandler::rankingScript(const Request& request) {
  using namespace RankingProtocol;
  if (request.http.method == "POST") {
    // Tested before the store is asked for, so a form sent from another site is refused on the
    // first try and does not count towards the client's limit.
    if (formOrigin.fromAnotherSite(request.http)) {
      return withLogPath(errorPage(403, "Registered from this site only",
                                   "A score is registered from the form of this site's own "
                                   "page, not from another site."),
                         "register");
    }
    // A registration must not be carried out in the first try: handle() runs this function again
    // from the start, and only then is the form counted and stored.
    if (request.storeUse == StoreUse::forbidden) {
      return std::nullopt;
    }
    return withLogPath(registerScore(request.http), "register");
  }
  const std::vector<FormField> fields = decodeForm(request.query);
  const std::string command = commandOf(fields);
  if (command == showRegistryCommand) {
    const CheckedScore checked = checkedScore(fields);
    // Refused before the cache is searched, so no form is rendered or kept for a score that could
    // not be registered.
    if (replayRules.required && checked.replayToken.empty()) {
      return withLogPath(replayMissing(), command);
    }
    // The page carries the replay's token in its form: one kept answer a
    // score and token.
    Answer response =
        cachedAnswer(joined({"registry ", std::to_string(checked.cryptScoreNumber), " ",
                             std::to_string(checked.checksumNumber), " ", checked.replayToken}),
                     request.storeUse, HttpResponse().contentType,
                     [&] { return registrationPage(checked, std::string(), std::string()).body; });
    // An empty answer is passed on as it is: there is no response yet to carry a log path.
    return response ? withLogPath(std::move(*response), command) : response;
  }
  if (command == showRankingCommand) {
    Answer response = showRanking(fields, request.storeUse);
    return response ? withLogPath(std::move(*response), command) : response;
  }
  throw BadRequest(joined({"Unknown command; this server knows ", showRegistryCommand, " and ",
                           showRankingCommand, "."}));
}

// Serves both the first showing, with an empty name and problem, and the return of a form whose
// name was refused. Then the typed name comes back with the problem, so the player need not type
// it again.
HttpResponse RequestHandler::registrationPage(const CheckedScore& checked, std::string typedName,
                                              std::string problem) {
  RegistrationView view;
  view.score = checked.score;
  view.cryptScoreNumber = checked.cryptScoreNumber;
  view.checksumNumber = checked.checksumNumber;
  view.replayToken = checked.replayToken;
  view.rank = store.rankFor(checked.score);
  view.top = store.page(0, entriesBesideTheForm);
  view.name = std::move(typedName);
  view.problem = std::move(problem);
  HttpResponse response;
  // Only the first showing goes through cachedAnswer(), which keeps the body and not the status.
  // It passes no problem, so the status it loses is 200.
  response.status = view.problem.empty() ? 200 : 400;
  response.body = pages.registration(view);
  return response;
}

RequestHandler::Answer RequestHandler::showRanking(const std::vector<FormField>& fields,
                                                   StoreUse storeUse) {
  // A missing page number means page 1. The key is made from the parsed number, and the render
  // passes neither a marked entry (0) nor a message, because every visitor of the page shares the
  // kept copy.
  const std::string_view pageKey = RankingProtocol::pageKey;
  const std::optional<std::string> pageText = singleValue(fields, pageKey);
  const std::int64_t page = pageText ? parseCount(*pageText, pageKey, maximumPage, 1) : 1;
  return cachedAnswer(joined({"page ", std::to_string(page)}), storeUse, HttpResponse().contentType,
                      [&] { return rankingPage(page, 0, std::nullopt).body; });
}

// KEY must name all that the body depends on, and its first word keeps the kinds apart: "page 2"
// is a page of the site, "api 0 20" a piece of JSON. RENDER may use the store, so it is called
// only when that is allowed; if it throws, nothing is kept.
RequestHandler::Answer RequestHandler::cachedAnswer(const std::string& key, StoreUse storeUse,
                                                    std::string contentType,
                                                    const std::function<std::string()>& render) {
  // The shared pointer keeps the text alive until it is copied below, even if another request
  // empties the cache in between.
  std::shared_ptr<const std::string> body = cache.find(key);
  if (!body) {
    if (storeUse == StoreUse::forbidden) {
      return std::nullopt;
    }
    // Must be taken before render() reads the store: a ticket drawn afterwards could say nothing
    // about a clear() that fell during the rendering, and an outdated page might be kept.
    const PageCache::Ticket ticket = cache.ticket();
    body = std::make_shared<const std::string>(render());
    cache.keep(key, body, ticket);
  }
  HttpResponse response;
  response.contentType = std::move(contentType);
  response.body = *body;
  return response;
}

// Renders straight from the store, past the cache, so it can carry a message and a mark meant for
// one client. MARKEDID 0 marks none.
HttpResponse RequestHandler::rankingPage(std::int64_t page, std::int64_t markedId,
                                         std::optional<RankingMessage> message) {
  RankingView view;
  view.page = page;
  view.total = store.count();
  // Pages count from 1 and offsets from 0: page 1 skips nothing, page 3 skips two pages' worth of
  // entries.
  view.entries = store.page((page - 1) * entriesPerPage, entriesPerPage);
  view.markedId = markedId;
  view.message = std::move(message);
  HttpResponse response;
  response.body = pages.ranking(view);
  return response;
}

// Reached only with the store allowed. The order matters: the form's type, command, numbers and
// replay are checked before the limiter counts it, so a broken address costs the client nothing,
// while a form with a refused name has already been counted.
HttpResponse RequestHandler::registerScore(const HttpRequest& request) {
  using namespace RankingProtocol;
  // Only the beginning is compared, so parameters such as "; charset=UTF-8" may follow. A shorter
  // type gives a shorter piece and differs.
  const std::string_view contentType =
      std::string_view(request.contentType).substr(0, formType.size());
  if (contentType != formType) {
    return errorPage(415, "Unsupported form", "The registration must come as a submitted form.");
  }
  const std::vector<FormField> fields = decodeForm(request.body);
  if (commandOf(fields) != registerCommand) {
    throw BadRequest(
        joined({"Unknown command; a form registers with ", commandKey, "=", registerCommand, "."}));
  }
  const CheckedScore checked = checkedScore(fields);
  if (replayRules.required && checked.replayToken.empty()) {
    return replayMissing();
  }
  // allow() counts as it answers, so it may be called only once for a form.
  if (!registrations.allow(request.client)) {
    return tooManyRegistrations(request.client);
  }
  std::string typed = singleValue(fields, nameKey).value_or(std::string());
  const NameCheck name = checkPlayerName(typed);
  if (!name.problem.empty()) {
    return registrationPage(checked, std::move(typed), name.problem);
  }
  // A score with a replay is not registered here: it joins the queue and enters the ranking only
  // after its verification. Only a score without one goes on to the direct registration below.
  if (!checked.replayToken.empty()) {
    return queueReplay(checked, name.name);
  }
  const Registration registration = store.registerScore(name.name, checked.score, wallClock());
  // When the same registration existed already, nothing in the ranking changed and the kept pages
  // still hold.
  if (registration.added) {
    cache.clear();
  }
  const std::int64_t rank = registration.entry.rank;
  RankingMessage message =
      registration.added
          ? RankingMessage{"Registered: ", name.name,
                           " is number " + std::to_string(rank) + " with " +
                               std::to_string(checked.score) + "."}
          : RankingMessage{"", registration.entry.name,
                           " was already registered with " + std::to_string(checked.score) +
                               ", at number " + std::to_string(rank) + "; nothing was added."};
  // Shows the page on which the entry stands. If a page held 20 entries, rank 20 would give 19 /
  // 20 + 1 = 1 and rank 21 would give 20 / 20 + 1 = 2; without the - 1, rank 20 would land on page
  // 2.
  return rankingPage((rank - 1) / entriesPerPage + 1, registration.entry.id, std::move(message));
}

HttpResponse RequestHandler::tooManyRegistrations(const std::string& client) {
  HttpResponse response =
      errorPage(429, "Too many registrations",
                "This address has registered too often in the last minute; please wait a little.");
  // Asks the same limiter that refused, so the header tells the client when its next try can
  // succeed.
  response.headers.emplace_back("Retry-After", std::to_string(registrations.secondsToWait(client)));
  return response;
}

HttpResponse RequestHandler::replayMissing() {
  return errorPage(403, "Only scores proved by their game",
                   "This ranking keeps only scores that the server has replayed from the game "
                   "that set them, and this address came without its game's replay (an older "
                   "game, or one that could not reach the server). With an up-to-date game, "
                   "press H on the title again.");
}

// Ties the uploaded replay to a name and a score and answers for each outcome. The switch has no
// default, so a compiler can warn when an outcome is added without an answer.
HttpResponse RequestHandler::queueReplay(const CheckedScore& checked, const std::string& name) {
  switch (store.queueReplay(checked.replayToken, name, checked.score, wallClock(),
                            replayRules.maximumQueued)) {
  case QueueOutcome::queued:
  case QueueOutcome::alreadyQueued: {
    // The callback is optional. It is also called for a replay that was queued already, so it must
    // bear being called more than once for the same one.
    if (replayRules.queued) {
      replayRules.queued();
    }
    // See Other: the browser shows the verification's page, and reloading
    // it asks how the verification stands rather than posting again.
    HttpResponse response;
    response.status = 303;
    response.headers.emplace_back("Location",
                                  RankingProtocol::verificationAddress(checked.replayToken));
    // A browser follows the Location at once; this body is for a client that does not.
    response.body = pages.verifying(checked.score, name, verificationRefreshSeconds);
    return response;
  }
  case QueueOutcome::unknown:
    return errorPage(404, "The game's replay is gone",
                     "The server keeps a game's replay for an hour, waiting for its "
                     "registration, and this one is no longer kept. Press H on the title of "
                     "the game again: it sends the replay anew.");
  case QueueOutcome::taken:
    return errorPage(409, "Registered already",
                     "This game's replay was registered already, under another name or "
                     "score. Nothing was added.");
  case QueueOutcome::duplicate:
    return errorPage(409, "Registered already",
                     "This very game was registered already: a game registers once. Nothing "
                     "was added.");
  // The one outcome that passes with time, so it leaves the switch for a 503 with Retry-After
  // instead of a final refusal.
  case QueueOutcome::full:
    break;
  }
  HttpResponse response = errorPage(503, "Many scores are being verified",
                                    "So many scores wait for their verification just now that "
                                    "this one cannot join them. Please send the form again in "
                                    "a minute.");
  response.headers.emplace_back("Retry-After", "60");
  return response;
}

// Keeps the bytes of a replay and gives back the token under which the form can name it later.
// Nothing is registered by this.
RequestHandler::Answer RequestHandler::uploadReplay(const Request& request) {
  if (formOrigin.fromAnotherSite(request.http)) {
    return jsonError(403, "A replay is sent by the game or this site's pages, not another site.");
  }
  if (request.http.contentType.substr(0, replayType.size()) != replayType) {
    return jsonError(415, joined({"A replay comes as ", replayType, "."}));
  }
  if (request.http.body.empty()) {
    // Thrown, not returned: failure() makes JSON of it because this route is marked for JSON
    // failures.
    throw BadRequest("The replay is empty.");
  }
  // Stands before the limiter on purpose: a request tried twice would otherwise be counted twice.
  if (request.storeUse == StoreUse::forbidden) {
    return std::nullopt;
  }
  // Uploads and registration forms draw on the same count. With 10 a minute, one address can bring
  // five games that each send a replay and then its form.
  if (!registrations.allow(request.http.client)) {
    HttpResponse response =
        jsonError(429, "This address has sent too much in the last minute; please wait a little.");
    response.headers.emplace_back("Retry-After",
                                  std::to_string(registrations.secondsToWait(request.http.client)));
    return response;
  }
  const std::string token = newReplayToken();
  // False means that the store did not take the replay; the token was then given to nobody and can
  // be dropped.
  if (!store.keepReplay(token, request.http.body, replayDigest(request.http.body), wallClock(),
                        replayRules.maximumWaiting)) {
    HttpResponse response =
        jsonError(503, "So many replays wait for their registration that this one cannot be "
                       "kept now; please try again in a minute.");
    response.headers.emplace_back("Retry-After", "60");
    return response;
  }
  HttpResponse response;
  response.status = 201;
  response.contentType = "text/plain; charset=utf-8";
  // Each upload gets a token of its own, so no cache may hand this answer to another.
  response.headers.emplace_back("Cache-Control", "no-store");
  // The body is the token and a line feed; a client must strip the latter before it puts the token
  // into an address.
  response.body = token + "\n";
  return response;
}

// The page that the 303 of queueReplay() leads to. It only reads, so it may be reloaded freely,
// and what it shows follows the state of the replay.
RequestHandler::Answer RequestHandler::verification(const Request& request) {
  const std::vector<FormField> fields = decodeForm(request.query);
  const std::string token = replayTokenOf(fields);
  if (token.empty()) {
    throw BadRequest(joined({"The address names no replay (", RankingProtocol::replayKey, "=)."}));
  }
  if (request.storeUse == StoreUse::forbidden) {
    return std::nullopt;
  }
  const std::optional<ReplayStatus> status = store.replayStatus(token);
  // Nothing kept under a well-formed token gives 404, unlike a malformed one, which
  // replayTokenOf() has already refused with 400.
  if (!status) {
    return errorPage(404, "No such replay",
                     "The server keeps no replay at this address: it was never sent, or its "
                     "registration was refused more than an hour ago.");
  }
  switch (status->state) {
  case ReplayState::waiting:
    return errorPage(409, "Not registered yet",
                     "This game's replay waits for its registration: fill in the form the game "
                     "opened.");
  case ReplayState::refused:
    return errorPage(422, "Your score could not be verified",
                     status->refusal + " Nothing was registered.");
  case ReplayState::verified:
    // The same page arithmetic as in registerScore(), from the rank in the status. The page
    // bypasses the cache because its message is about this one entry.
    return rankingPage((status->rank - 1) / entriesPerPage + 1, status->registrationId,
                       RankingMessage{"Verified: ", status->name,
                                      " is number " + std::to_string(status->rank) + " with " +
                                          std::to_string(status->score) + "."});
  // Still in the queue: leave the switch and show the page that asks again by itself.
  case ReplayState::queued:
    break;
  }
  HttpResponse response;
  // A kept copy would go on saying "being verified" after the outcome is known; each refresh has
  // to reach the server.
  response.headers.emplace_back("Cache-Control", "no-store");
  response.body = pages.verifying(status->score, status->name, verificationRefreshSeconds);
  return response;
}

// Unlike the pages, this counts from an offset. One answer holds at most entriesPerPage entries,
// which is also the number given when no limit is named. The two numbers make up the cache key, so
// a request that spells out the defaults shares the answer of one that leaves them out.
RequestHandler::Answer RequestHandler::apiRanking(const Request& request) {
  const std::vector<FormField> fields = decodeForm(request.query);
  const std::optional<std::string> offsetText = singleValue(fields, "offset");
  const std::optional<std::string> limitText = singleValue(fields, "limit");
  const std::int64_t offset = offsetText ? parseCount(*offsetText, "offset", maximumOffset) : 0;
  const std::int64_t limit =
      limitText ? parseCount(*limitText, "limit", entriesPerPage) : entriesPerPage;
  return cachedAnswer(joined({"api ", std::to_string(offset), " ", std::to_string(limit)}),
                      request.storeUse, "application/json",
                      [&] { return apiDocument(offset, limit); });
}

std::string RequestHandler::apiDocument(std::int64_t offset, std::int64_t limit) {
  nlohmann::json entries = nlohmann::json::array();
  for (const Entry& entry : store.page(offset, limit)) {
    entries.push_back({{"rank", entry.rank},
                       {"name", entry.name},
                       {"score", entry.score},
                       {"verified", entry.verified},
                       {"registeredAt", utcTime(entry.registeredAt, "%Y-%m-%dT%H:%M:%SZ")}});
    // Only a verified entry has a replay to fetch, so the key is absent from the others rather
    // than null. back() is the entry pushed just above.
    if (entry.verified) {
      entries.back()["replay"] = RankingProtocol::entryReplayAddress(entry.id);
    }
  }
  const nlohmann::json document{{"total", store.count()},
                                {"offset", offset},
                                {"limit", limit},
                                {"entries", std::move(entries)}};
  // The -1 writes it all on one line. With replace, bytes in a name that are not valid UTF-8
  // become the replacement character; the default handler would throw, and one such name would
  // fail the whole answer.
  return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Two routes share this lookup: ITSBYTES chooses between the replay itself and the JSON that
// describes its entry and tells where the replay is.
RequestHandler::Answer RequestHandler::entryReplay(const Request& request, bool itsBytes) {
  const std::optional<std::string> idText =
      singleValue(decodeForm(request.query), RankingProtocol::entryKey);
  if (!idText) {
    throw BadRequest(joined({"The address names no entry (", RankingProtocol::entryKey, "=)."}));
  }
  const std::int64_t id =
      parseCount(*idText, RankingProtocol::entryKey, std::numeric_limits<std::int64_t>::max(), 1);
  if (request.storeUse == StoreUse::forbidden) {
    return std::nullopt;
  }
  const std::optional<VerifiedReplay> replay = store.verifiedReplay(id);
  // An id that does not exist and one whose entry is not verified get the same answer.
  if (!replay) {
    return jsonError(404, "No verified entry has this id.");
  }
  if (!itsBytes) {
    const nlohmann::json document{
        {"name", replay->entry.name},
        {"score", replay->entry.score},
        {"registeredAt", utcTime(replay->entry.registeredAt, "%Y-%m-%dT%H:%M:%SZ")},
        {"replay", RankingProtocol::entryReplayAddress(id)}};
    HttpResponse response;
    response.contentType = "application/json";
    // As in apiDocument(), a name with invalid UTF-8 is repaired instead of making dump() throw.
    response.body = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
  }
  HttpResponse response;
  response.contentType = std::string(replayType);
  // The tag is derived from the bytes alone, so equal bytes give an equal tag. The headers are set
  // before the comparison because the 304 needs them as well, to renew the copy that the client
  // holds.
  const std::string entityTag = entityTagOf(replay->bytes, "");
  response.headers = {{"Cache-Control", std::string(entryReplayCacheControl)}, {"ETag", entityTag}};
  // This saves sending the bytes, not reading them: they had to come from the store to make the
  // tag.
  if (matchesEntityTag(request.http.ifNoneMatch, entityTag)) {
    response.status = 304;
    return response;
  }
  response.body = replay->bytes;
  return response;
}

// Asks the store each time and never the cache, since a kept "ok" would hide a database that has
// stopped answering.
RequestHandler::Answer RequestHandler::health(StoreUse storeUse) {
  if (storeUse == StoreUse::forbidden) {
    return std::nullopt;
  }
  HttpResponse response;
  response.contentType = "text/plain; charset=utf-8";
  response.headers.emplace_back("Cache-Control", "no-store");
  if (store.healthy()) {
    response.body = "ok\n";
  } else {
    response.status = 503;
    response.body = "the database does not answer\n";
  }
  return response;
}

// Finds the route again from the path, because an exception does not tell where it came from. A
// path without a route gets the HTML page, and so does a route that is not marked for JSON.
HttpResponse RequestHandler::failure(std::string_view path, int status, const std::string& heading,
                                     const std::string& message) {
  const Route* route = routeOf(path);
  if (route == nullptr || !route->jsonFailures) {
    return errorPage(status, heading, message);
  }
  return jsonError(status, message);
}

HttpResponse RequestHandler::notFound() {
  return errorPage(404, "Not found", "There is no page at this address.");
}

// Sets no content type, so the default of HttpResponse applies, as it does for the other HTML
// pages here.
HttpResponse RequestHandler::errorPage(int status, const std::string& heading,
                                       const std::string& message) {
  HttpResponse response;
  response.status = status;
  response.body = pages.error(heading, message);
  return response;
}

} // namespace Ranking
