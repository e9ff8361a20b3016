/*
 * Turns a request into a response: handle splits the target into path and query, route picks the
 * answer by path, and rankingScript picks it by method and command. Code further down refuses
 * input by throwing BadRequest, and handle turns that, an unavailable store and other exceptions
 * into error responses. Ranking pages without a mark or message are kept as finished HTML in the
 * page cache, which a registration clears once the store has added the entry. The store and the
 * web game are only referred to, so both must outlive the handler.
 */
#include "ranking/requesthandler.h"

#include "ranking/embeddedfiles.h"
#include "ranking/formdecoding.h"
#include "ranking/playername.h"
#include "ranking/scorecheck.h"

#include <nlohmann/json.hpp>

#include <ctime>
#include <iostream>

namespace Ranking {

namespace {

constexpr std::string_view scriptPath = "/cgi-bin/ranking/ranking.cgi";
constexpr std::int64_t maximumPage = 10'000'000;
// Computed in 64 bits. Together with maximumPage it bounds what a client can ask for, so the
// offset arithmetic in rankingPage cannot overflow.
constexpr std::int64_t maximumOffset = maximumPage * entriesPerPage;
constexpr std::string_view formType = "application/x-www-form-urlencoded";

HttpResponse methodNotAllowed(std::string allowed) {
  HttpResponse response;
  response.status = 405;
  response.contentType = "text/plain; charset=utf-8";
  response.body = "Method not allowed\n";
  response.headers.emplace_back("Allow", std::move(allowed));
  return response;
}

bool isRead(const HttpRequest& request) {
  return request.method == "GET" || request.method == "HEAD";
}

HttpResponse staticFile(std::string_view name, std::string contentType) {
  HttpResponse response;
  response.contentType = std::move(contentType);
  // The body gets its own copy of the file. A name that is not embedded makes value() throw, which
  // handle answers with 500.
  response.body = std::string(embeddedFile(name).value());
  // Browsers may go on using their copy for 86400 seconds, one day, after the file has changed.
  response.headers.emplace_back("Cache-Control", "public, max-age=86400");
  return response;
}

// title=rukato, and the command.
std::string commandOf(const std::vector<FormField>& fields) {
  const std::optional<std::string> title = singleValue(fields, "title");
  // A missing title compares unequal as well, so it gets the same refusal as a wrong one.
  if (title != "rukato") {
    throw BadRequest("This server keeps the ranking of RuKaTo only (title=rukato).");
  }
  const std::optional<std::string> command = singleValue(fields, "command");
  if (!command) {
    throw BadRequest("The address names no command.");
  }
  return *command;
}

} // namespace

RequestHandler::RequestHandler(Store& store, int registrationsPerMinute, WallClock wallClock,
                               const WebGame* webGame)
    : store(store), pages(webGame != nullptr), registrations(registrationsPerMinute),
      wallClock(std::move(wallClock)), webGame(webGame) {
  // The parameter of the same name has been moved from by now, so the member must be tested and
  // set through this->.
  if (!this->wallClock) {
    this->wallClock = [] { return static_cast<std::int64_t>(std::time(nullptr)); };
  }
}

// The score of the two numbers of a request, or BadRequest.
RequestHandler::CheckedScore RequestHandler::checkedScore(const std::vector<FormField>& fields) {
  const std::optional<std::string> cryptScoreText = singleValue(fields, "cryptscore");
  const std::optional<std::string> checksumText = singleValue(fields, "checksum");
  if (!cryptScoreText || !checksumText) {
    throw BadRequest("The address lacks the score's two numbers, cryptscore and checksum.");
  }
  // The 0 only holds the place of the score until the two numbers have been found to match; a
  // mismatch throws before the struct is returned.
  CheckedScore checked{0, parseInt32(*cryptScoreText, "cryptscore"),
                       parseInt32(*checksumText, "checksum")};
  const std::optional<std::uint32_t> score =
      ScoreCheck::scoreFromNumbers(checked.cryptScoreNumber, checked.checksumNumber);
  if (!score) {
    throw BadRequest("The score's two numbers do not belong together: the address was changed "
                     "or cut short. Open the ranking again from the game.");
  }
  checked.score = *score;
  return checked;
}

HttpResponse RequestHandler::handle(const HttpRequest& request) {
  const std::size_t question = request.target.find('?');
  const std::string_view target = request.target;
  const std::string_view path = target.substr(0, question);
  // Splits "/?page=2" into "/" and "page=2". Without the test for npos, adding 1 would wrap to 0
  // and a target without a question mark would become its own query. Both views point into
  // request.target, so they are valid only as long as the request.
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
  HttpResponse response;
  try {
    response = route(request, path, query);
  } catch (const BadRequest& refusal) {
    response = failure(path, 400, "Bad request", refusal.what());
  } catch (const StoreUnavailable& unavailable) {
    std::cerr << "rukato-ranking: the database is unavailable: " << unavailable.what() << '\n';
    response = failure(path, 503, "The ranking is resting",
                       "The ranking cannot be reached just now. Please try again in a "
                       "moment: a registration sent again is never stored twice.");
    response.headers.emplace_back("Retry-After", "5");
  } catch (const std::exception& fault) {
    std::cerr << "rukato-ranking: fault while answering: " << fault.what() << '\n';
    response = failure(path, 500, "Something went wrong",
                       "The server failed to answer this request. A registration sent "
                       "again is never stored twice.");
  }
  // Keeps a label that rankingScript has set. Otherwise the path is used, without the query and
  // cut to 64 bytes, so a long address cannot fill the log. A request refused by an exception ends
  // up here too, since its response is built anew.
  if (response.logPath.empty()) {
    response.logPath = std::string(path.size() > 64 ? path.substr(0, 64) : path);
  }
  return response;
}

HttpResponse RequestHandler::route(const HttpRequest& request, std::string_view path,
                                   std::string_view query) {
  if (path == scriptPath) {
    return rankingScript(request, query);
  }
  // Compares without the final slash, so that the bare "/play" is caught as well. A read of
  // "/play" is redirected to "/play/", "/play/x" goes to the web game, and "/player" matches
  // neither inner test and falls through to the 404 below.
  if (webGame != nullptr && path.starts_with(webGamePath.substr(0, webGamePath.size() - 1))) {
    if (!isRead(request)) {
      return methodNotAllowed("GET, HEAD");
    }
    if (path.size() < webGamePath.size()) {
      HttpResponse moved;
      moved.status = 301;
      moved.headers.emplace_back("Location", std::string(webGamePath));
      return moved;
    }
    if (path.starts_with(webGamePath)) {
      return webGame->respond(path, request);
    }
  }
  // This list and the branches below must agree. The last return has no test of its own, so a path
  // added here without a branch would be answered with the icon.
  if (path == "/" || path == "/api/ranking" || path == "/healthz" || path == "/ranking.css" ||
      path == "/rukato.png" || path == "/favicon.ico") {
    if (!isRead(request)) {
      return methodNotAllowed("GET, HEAD");
    }
  } else {
    return errorPage(404, "Not found", "There is no page at this address.");
  }
  if (path == "/") {
    return showRanking(decodeForm(query));
  }
  if (path == "/api/ranking") {
    return apiRanking(query);
  }
  if (path == "/healthz") {
    return health();
  }
  if (path == "/ranking.css") {
    return staticFile("static/ranking.css", "text/css; charset=utf-8");
  }
  if (path == "/rukato.png") {
    return staticFile("static/rukato.png", "image/png");
  }
  return staticFile("static/rukato.ico", "image/vnd.microsoft.icon");
}

HttpResponse RequestHandler::rankingScript(const HttpRequest& request, std::string_view query) {
  // For a POST the command and fields come from the body; the query of the address is ignored.
  if (request.method == "POST") {
    HttpResponse response = registerScore(request);
    response.logPath = std::string(scriptPath) + " register";
    return response;
  }
  if (!isRead(request)) {
    return methodNotAllowed("GET, HEAD, POST");
  }
  const std::vector<FormField> fields = decodeForm(query);
  const std::string command = commandOf(fields);
  if (command == "showregistry") {
    HttpResponse response = showRegistry(fields);
    response.logPath = std::string(scriptPath) + " showregistry";
    return response;
  }
  if (command == "showranking") {
    HttpResponse response = showRanking(fields);
    response.logPath = std::string(scriptPath) + " showranking";
    return response;
  }
  throw BadRequest("Unknown command; this server knows showregistry and showranking.");
}

// Only shows the form and stores nothing. The empty problem makes registrationPage answer with
// 200.
HttpResponse RequestHandler::showRegistry(const std::vector<FormField>& fields) {
  return registrationPage(checkedScore(fields), std::string(), std::string());
}

HttpResponse RequestHandler::registrationPage(const CheckedScore& checked, std::string typedName,
                                              std::string problem) {
  RegistrationView view;
  view.score = checked.score;
  view.cryptScoreNumber = checked.cryptScoreNumber;
  view.checksumNumber = checked.checksumNumber;
  view.rank = store.rankFor(checked.score);
  view.top = store.page(0, entriesBesideTheForm);
  view.name = std::move(typedName);
  view.problem = std::move(problem);
  HttpResponse response;
  // Reads view.problem because the parameter was moved into the view above and can no longer be
  // relied on.
  response.status = view.problem.empty() ? 200 : 400;
  response.body = pages.registration(view);
  return response;
}

HttpResponse RequestHandler::showRanking(const std::vector<FormField>& fields) {
  const std::optional<std::string> pageText = singleValue(fields, "page");
  const std::int64_t page = pageText ? parseCount(*pageText, "page", maximumPage) : 1;
  // Page 0 would give rankingPage a negative offset.
  if (page < 1) {
    throw BadRequest("The field \"page\" counts from 1.");
  }
  return rankingPage(page, 0, std::string());
}

// A markedId of 0 means that no entry is marked. A marked page or one with a message belongs to a
// single registration, so it is neither taken from the cache nor put into it.
HttpResponse RequestHandler::rankingPage(std::int64_t page, std::int64_t markedId,
                                         const std::string& message) {
  const bool cacheable = markedId == 0 && message.empty();
  HttpResponse response;
  if (cacheable) {
    // The shared pointer keeps the HTML alive while it is copied, even if another thread clears
    // the cache meanwhile.
    if (std::shared_ptr<const std::string> html = cache.find(page)) {
      response.body = *html;
      return response;
    }
  }
  // Must be taken before the store is read. A ticket taken later could not show that a
  // registration cleared the cache in between, and an outdated page might be kept.
  const PageCache::Ticket ticket = cache.ticket();
  RankingView view;
  view.page = page;
  // The total and the entries come from two separate calls, so a registration between them can
  // show in one and not in the other.
  view.total = store.count();
  view.entries = store.page((page - 1) * entriesPerPage, entriesPerPage);
  view.markedId = markedId;
  view.message = message;
  response.body = pages.ranking(view);
  if (cacheable) {
    cache.keep(page, std::make_shared<const std::string>(response.body), ticket);
  }
  return response;
}

// The order of the checks decides what uses up the client's allowance. A wrong form type, command
// or score is refused before allow is called and costs nothing, while a refused name comes after
// it and counts as one registration.
HttpResponse RequestHandler::registerScore(const HttpRequest& request) {
  // Only the beginning is compared, so a type followed by "; charset=UTF-8" is accepted too.
  const std::string_view contentType =
      std::string_view(request.contentType).substr(0, formType.size());
  if (contentType != formType) {
    return errorPage(415, "Unsupported form", "The registration must come as a submitted form.");
  }
  const std::vector<FormField> fields = decodeForm(request.body);
  if (commandOf(fields) != "register") {
    throw BadRequest("Unknown command; a form registers with command=register.");
  }
  const CheckedScore checked = checkedScore(fields);
  if (!registrations.allow(request.client)) {
    HttpResponse response = errorPage(
        429, "Too many registrations",
        "This address has registered too often in the last minute; please wait a little.");
    response.headers.emplace_back("Retry-After",
                                  std::to_string(registrations.secondsToWait(request.client)));
    return response;
  }
  // A missing name is treated as an empty one and left to checkPlayerName to judge.
  std::string typed = singleValue(fields, "name").value_or(std::string());
  const NameCheck name = checkPlayerName(typed);
  if (!name.problem.empty()) {
    // Hands back the text as it was typed, so the player can correct it in the form. The score's
    // two numbers go along, so the form can be sent again.
    return registrationPage(checked, std::move(typed), name.problem);
  }
  const Registration registration = store.registerScore(name.name, checked.score, wallClock());
  // Cleared after the store has the entry; clearing first would let another request cache the old
  // ranking in between. A repeated registration changes nothing, so the cached pages stay.
  if (registration.added) {
    cache.clear();
  }
  const std::int64_t rank = registration.entry.rank;
  const std::string message =
      registration.added
          ? "Registered: " + name.name + " is number " + std::to_string(rank) + " with " +
                std::to_string(checked.score) + "."
          : name.name + " was already registered with " + std::to_string(checked.score) +
                ", at number " + std::to_string(rank) + "; nothing was added.";
  // Turns a rank counted from 1 into a page counted from 1. Rank 1 and rank entriesPerPage both
  // give page 1, and the next rank gives page 2. The message is never empty, so this page bypasses
  // the cache.
  return rankingPage((rank - 1) / entriesPerPage + 1, registration.entry.id, message);
}

HttpResponse RequestHandler::apiRanking(std::string_view query) {
  const std::vector<FormField> fields = decodeForm(query);
  const std::optional<std::string> offsetText = singleValue(fields, "offset");
  const std::optional<std::string> limitText = singleValue(fields, "limit");
  const std::int64_t offset = offsetText ? parseCount(*offsetText, "offset", maximumOffset) : 0;
  // Without a limit a full page is returned, which is also the most a client may ask for.
  const std::int64_t limit =
      limitText ? parseCount(*limitText, "limit", entriesPerPage) : entriesPerPage;
  nlohmann::json entries = nlohmann::json::array();
  for (const Entry& entry : store.page(offset, limit)) {
    entries.push_back({{"rank", entry.rank},
                       {"name", entry.name},
                       {"score", entry.score},
                       {"registeredAt", utcTime(entry.registeredAt, "%Y-%m-%dT%H:%M:%SZ")}});
  }
  const nlohmann::json document{{"total", store.count()},
                                {"offset", offset},
                                {"limit", limit},
                                {"entries", std::move(entries)}};
  HttpResponse response;
  response.contentType = "application/json";
  // With replace, bytes in a name that are not valid UTF-8 become replacement characters. The
  // default handler would throw, and one such name would fail the whole answer.
  response.body = document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

HttpResponse RequestHandler::health() {
  HttpResponse response;
  response.contentType = "text/plain; charset=utf-8";
  // A stored answer would hide a change in the database's state from whoever asks.
  response.headers.emplace_back("Cache-Control", "no-store");
  if (store.healthy()) {
    response.body = "ok\n";
  } else {
    response.status = 503;
    response.body = "the database does not answer\n";
  }
  return response;
}

// Serves only the exceptions caught in handle. The 404 and 405 answers that route returns itself
// do not pass through here, so a wrong method on the JSON address gets plain text.
HttpResponse RequestHandler::failure(std::string_view path, int status, const std::string& heading,
                                     const std::string& message) {
  if (path != "/api/ranking") {
    return errorPage(status, heading, message);
  }
  HttpResponse response;
  response.status = status;
  response.contentType = "application/json";
  response.body = nlohmann::json{{"error", message}}.dump();
  return response;
}

// Takes nothing from the store, so the page can also be built while the database is unavailable.
HttpResponse RequestHandler::errorPage(int status, const std::string& heading,
                                       const std::string& message) {
  HttpResponse response;
  response.status = status;
  response.body = pages.error(heading, message);
  return response;
}

} // namespace Ranking
