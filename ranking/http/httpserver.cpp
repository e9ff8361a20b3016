/*
 * Accepts connections on a strand of the first io_context and deals the sockets out in turn to the
 * contexts, each run by one thread. A Session then loops on its own context: header, checks, body,
 * answer, log line, and the next header while the connection is kept alive. Requests that need the
 * store go through a thread pool and come back to the session's context to be written. The server
 * holds sessions weakly: their pending handlers keep them alive, and the last one gone frees the
 * connection's place. stop() lets the contexts run out of work, and then run() returns.
 */
#include "ranking/http/httpserver.h"

#include "ranking/http/requestframing.h"
#include "ranking/http/serverlog.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Ranking {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

void logRequest(std::string_view method, std::string_view path, int status,
                std::chrono::steady_clock::duration took) {
  const double milliseconds = std::chrono::duration<double, std::milli>(took).count();
  char line[256];
  const int length = std::snprintf(
      line, sizeof line, "%.*s %.*s %d %.3f ms", static_cast<int>(method.size()), method.data(),
      static_cast<int>(path.size()), path.data(), status, milliseconds);
  // snprintf returns the length the whole line would have had: a line of 300 characters is cut to
  // the 255 that fit beside the terminating zero.
  if (length > 0) {
    logLine(std::string_view(
        line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1)));
  }
}

// A method name fit for the log: what Beast read, or "-".
std::string_view loggedMethod(std::string_view method) {
  return method.empty() || method.size() > 16 ? std::string_view("-") : method;
}

} // namespace

// One connection, its state touched on its context's one thread and so without a lock; calls from
// elsewhere are dispatched or posted there. Each asynchronous step holds a shared_ptr to the
// session, which is destroyed when the last step ends without starting another.
class HttpServer::Session : public std::enable_shared_from_this<Session> {
public:
  Session(HttpServer& server, tcp::socket socket, std::uint64_t id, asio::ip::address peer)
      : server(server), stream(std::move(socket)), id(id), peer(std::move(peer)) {}

  // Takes sessionsGuard, so code that holds that mutex must not drop what may be the last
  // reference to a session: it would lock the mutex twice.
  ~Session() {
    std::lock_guard lock(server.sessionsGuard);
    server.sessions.erase(id);
    server.connectionLimits.release(id);
  }

  // Apart from the constructor, since shared_from_this works only once a shared_ptr owns the
  // session. The dispatch moves from the accepting thread to the session's own.
  void start() {
    asio::dispatch(stream.get_executor(), [self = shared_from_this()] { self->readRequest(); });
  }

  // When stopping: a connection that waits for a request that has not begun
  // is closed; one with a request under way finishes it first.
  void closeIfIdle() {
    asio::post(stream.get_executor(), [self = shared_from_this()] {
      if (self->reading && self->buffer.size() == 0 &&
          !(self->parser && self->parser->got_some())) {
        self->close();
      }
    });
  }

  // Closed to make room for another client's connection.
  void evict() {
    asio::post(stream.get_executor(), [self = shared_from_this()] { self->close(); });
  }

private:
  void readRequest() {
    if (server.stopping) {
      close();
      return;
    }
    // A Beast parser reads one message, so each request gets a new one; the buffer stays, as it
    // may already hold the start of the next request.
    parser.emplace();
    parser->header_limit(static_cast<std::uint32_t>(maximumHeaderBytes));
    // The body's limit depends on its target: set once the header is read
    // (a declared length is checked against it there).
    parser->body_limit(boost::none);
    reading = true;
    const auto now = std::chrono::steady_clock::now();
    requestDeadline = now + server.settings.requestTimeout;
    // Both deadlines count from now: with 10 s and 5 s, the header must be in after 5 s and the
    // body after 10 s, not 15 s. A header timeout above the request timeout has no effect.
    stream.expires_at(std::min(requestDeadline, now + server.settings.headerTimeout));
    http::async_read_header(stream, buffer, *parser,
                            beast::bind_front_handler(&Session::onHeader, shared_from_this()));
  }

  void onHeader(beast::error_code error, std::size_t) {
    // From here the request is under way, and closeIfIdle leaves the connection alone until the
    // next readRequest.
    reading = false;
    if (error) {
      onRead(error, 0);
      return;
    }
    if (const std::optional<FramingFault> fault = framingFault(parser->get())) {
      started = std::chrono::steady_clock::now();
      refuse(fault->status, fault->message);
      return;
    }
    // A replay's body may be larger than a form's.
    const std::string_view target(parser->get().target().data(), parser->get().target().size());
    const std::size_t bodyLimit = server.handler.bodyLimit(target, maximumBodyBytes);
    // Refuses a declared length before any more of the body is read. A chunked body declares none,
    // so the parser's limit set below stops it as it arrives, and onRead answers 413.
    if (const boost::optional<std::uint64_t> length = parser->content_length();
        length && *length > bodyLimit) {
      started = std::chrono::steady_clock::now();
      refuse(413, "The request's body is too large.\n");
      return;
    }
    parser->body_limit(bodyLimit);
    stream.expires_at(requestDeadline);
    // A request without a body is complete with its header, so there is nothing left to read.
    if (parser->is_done()) {
      // onRead takes over as if a read had just ended without error.
      onRead({}, 0);
    } else if (expectsContinue(parser->get())) {
      // The client holds its body back until it sees 100 Continue, so the body is read only once
      // that is written.
      interimResponse = {http::status::continue_, 11};
      http::async_write(stream, interimResponse,
                        [self = shared_from_this()](beast::error_code writeError, std::size_t) {
                          if (writeError) {
                            self->close();
                          } else {
                            self->readBody();
                          }
                        });
    } else {
      readBody();
    }
  }

  void readBody() {
    http::async_read(stream, buffer, *parser,
                     beast::bind_front_handler(&Session::onRead, shared_from_this()));
  }

  // Ends the reading, well or badly: errors of the header come here too, by way of onHeader. What
  // the parser rejects gets an answer; a timeout, a reset or a client that closed gets none.
  void onRead(beast::error_code error, std::size_t) {
    reading = false;
    started = std::chrono::steady_clock::now();
    if (error == http::error::header_limit) {
      refuse(431, "The request's header is too large.\n");
      return;
    }
    if (error == http::error::body_limit) {
      refuse(413, "The request's body is too large.\n");
      return;
    }
    // Picks the parser's own errors by their category. The two exceptions share it but only mean
    // that the client ended the connection, between requests or within one.
    if (error && error.category() == http::make_error_code(http::error::end_of_stream).category() &&
        error != http::error::end_of_stream && error != http::error::partial_message) {
      refuse(400, "The request is not valid HTTP.\n");
      return;
    }
    if (error) {
      close();
      return;
    }
    http::request<http::string_body> request = parser->release();
    // Kept for the log line in onWrite, when the request is gone. Refusals before this point are
    // logged with "-".
    method = std::string(loggedMethod(request.method_string()));
    if (static_cast<std::size_t>(std::distance(request.begin(), request.end())) >
        maximumHeaderFields) {
      refuse(431, "The request has too many header fields.\n");
      return;
    }
    HttpRequest exchange;
    exchange.method = std::string(request.method_string());
    exchange.target = std::string(request.target());
    exchange.contentType = std::string(request[http::field::content_type]);
    exchange.acceptEncoding = std::string(request[http::field::accept_encoding]);
    exchange.ifNoneMatch = std::string(request[http::field::if_none_match]);
    exchange.host = std::string(request[http::field::host]);
    exchange.origin = std::string(request[http::field::origin]);
    exchange.fetchSite = std::string(request["Sec-Fetch-Site"]);
    exchange.body = std::move(request.body());
    std::string forwardedFor;
    // The header may come several times, and looking it up by name would give only the first. The
    // values are joined in order: "a" and "b,c" become "a,b,c".
    for (auto [field, end] = request.equal_range("X-Forwarded-For"); field != end; ++field) {
      forwardedFor += forwardedFor.empty() ? "" : ",";
      forwardedFor += field->value();
    }
    exchange.client = server.clients.clientOf(peer, forwardedFor);
    const bool keepAlive = request.keep_alive();
    const bool headOnly = exchange.method == "HEAD";
    // Tried on the connection's own thread first; only a request the handler does not answer here
    // pays for the change of threads.
    if (std::optional<HttpResponse> answer = server.handler.answerWithoutStore(exchange)) {
      write(std::move(*answer), keepAlive, headOnly);
      return;
    }
    // The request reads or writes the store, which may wait for the disk: it
    // runs on the threads for that, and the connection's thread goes on
    // serving the others meanwhile. The guard keeps that thread's context
    // running until the answer is back.
    asio::post(server.storeThreads,
               [self = shared_from_this(), exchange = std::move(exchange), keepAlive, headOnly,
                guard = asio::make_work_guard(stream.get_executor())]() mutable {
                 // Several pool threads may be in the handler at once, beside the connections'
                 // threads in answerWithoutStore. The answer is posted back because the stream and
                 // the response belong to the session's thread.
                 HttpResponse answer = self->server.handler.handle(exchange);
                 asio::post(self->stream.get_executor(),
                            [self, answer = std::move(answer), keepAlive, headOnly]() mutable {
                              self->write(std::move(answer), keepAlive, headOnly);
                            });
               });
  }

  // Closes the connection after the answer: part of the refused request may be unread, and its
  // bytes would be taken for the next request.
  void refuse(int status, std::string_view message) {
    HttpResponse answer;
    answer.status = status;
    answer.contentType = "text/plain; charset=utf-8";
    answer.body = std::string(message);
    answer.logPath = "-";
    write(std::move(answer), false, false);
  }

  void write(HttpResponse answer, bool keepAlive, bool headOnly) {
    logPath = std::move(answer.logPath);
    response = {};
    response.version(11);
    response.result(static_cast<unsigned>(answer.status));
    response.set(http::field::server, "rukato-ranking");
    response.set(http::field::content_type, answer.contentType);
    response.set("X-Content-Type-Options", "nosniff");
    response.set("Referrer-Policy", "no-referrer");
    response.set("Content-Security-Policy",
                 "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                 "frame-ancestors 'none'; base-uri 'none'");
    // Set after the defaults above, so a header from the handler replaces a default of the same
    // name.
    for (const auto& [name, value] : answer.headers) {
      response.set(name, value);
    }
    response.body() = std::move(answer.body);
    response.keep_alive(keepAlive && !server.stopping);
    response.prepare_payload();
    // Only after prepare_payload, so that the answer to HEAD still states the Content-Length that
    // GET would get.
    if (headOnly) {
      response.body().clear();
    }
    // A new deadline for the writing: the one for reading may have passed while the store was at
    // work.
    stream.expires_after(server.settings.requestTimeout);
    http::async_write(stream, response,
                      beast::bind_front_handler(&Session::onWrite, shared_from_this()));
  }

  void onWrite(beast::error_code error, std::size_t) {
    logRequest(method.empty() ? "-" : method, logPath.empty() ? "-" : logPath,
               static_cast<int>(response.result_int()), std::chrono::steady_clock::now() - started);
    // Otherwise a next request refused before its method is known would be logged with this one's.
    method.clear();
    if (error || !response.keep_alive()) {
      close();
      return;
    }
    readRequest();
  }

  // Operations still pending end with an error, and their handlers then let go of the session. It
  // may run twice, as when an evicted session later fails to write its answer; the errors are
  // ignored for that.
  void close() {
    beast::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream.socket().close(ignored);
  }

  HttpServer& server;
  beast::tcp_stream stream;
  std::uint64_t id;
  asio::ip::address peer;
  beast::flat_buffer buffer;
  std::optional<http::request_parser<http::string_body>> parser;
  std::chrono::steady_clock::time_point requestDeadline;
  // Members, both responses, because an asynchronous write needs its message to live until it
  // completes.
  http::response<http::empty_body> interimResponse;
  http::response<http::string_body> response;
  bool reading = false;
  // Set when the request is in or refused, so the logged time covers handling and writing but not
  // the client's sending.
  std::chrono::steady_clock::time_point started;
  std::string method;
  std::string logPath;
};

namespace {

// At least one context, even for 0 or a negative number, since the first one also accepts. The
// argument 1 tells Asio that a single thread runs it.
std::vector<std::unique_ptr<asio::io_context>> oneContextAThread(int threads) {
  std::vector<std::unique_ptr<asio::io_context>> contexts;
  for (int i = 0; i < std::max(1, threads); ++i) {
    contexts.push_back(std::make_unique<asio::io_context>(1));
  }
  return contexts;
}

} // namespace

HttpServer::HttpServer(const ServerSettings& settings, RequestHandler& handler,
                       ClientAddressRules clients)
    : settings(settings), handler(handler), clients(std::move(clients)),
      contexts(oneContextAThread(settings.threads)),
      storeThreads(static_cast<std::size_t>(std::max(2, settings.threads))),
      acceptStrand(asio::make_strand(*contexts[0])), acceptor(acceptStrand),
      acceptRetry(acceptStrand), signals(*contexts[0], SIGINT, SIGTERM),
      connectionLimits(settings.maximumConnections, settings.maximumConnectionsPerClient) {
  // Without work a context's run() returns at once, and all but the first may have no connection
  // yet.
  for (const auto& context : contexts) {
    keepRunning.push_back(asio::make_work_guard(*context));
  }
  acceptor.open(settings.listen.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  // An IPv6 address then takes no IPv4 clients as mapped addresses, whatever the system's default
  // is.
  if (settings.listen.protocol() == tcp::v6()) {
    acceptor.set_option(asio::ip::v6_only(true));
  }
  acceptor.bind(settings.listen);
  acceptor.listen(asio::socket_base::max_listen_connections);
}

HttpServer::~HttpServer() = default;

tcp::endpoint HttpServer::endpoint() const {
  return acceptor.local_endpoint();
}

void HttpServer::run() {
  // Writing to a connection the peer has closed then gives an error, not a signal that by default
  // ends the process.
  std::signal(SIGPIPE, SIG_IGN);
  signals.async_wait([this](const boost::system::error_code& error, int) {
    if (!error) {
      stop();
    }
  });
  asio::post(acceptStrand, [this] { accept(); });
  std::vector<std::thread> threads;
  // Starts at 1: the first context runs on the calling thread.
  for (std::size_t i = 1; i < contexts.size(); ++i) {
    threads.emplace_back([context = contexts[i].get()] { context->run(); });
  }
  contexts[0]->run();
  for (std::thread& thread : threads) {
    thread.join();
  }
  storeThreads.join();
}

// Keeps one accept pending, and each completion starts the next. With 4 contexts the sockets go to
// 0, 1, 2, 3, 0 and so on. nextContext needs no lock, as this runs on acceptStrand.
void HttpServer::accept() {
  asio::io_context& context = *contexts[nextContext];
  nextContext = (nextContext + 1) % contexts.size();
  acceptor.async_accept(context,
                        asio::bind_executor(acceptStrand, [this](boost::system::error_code error,
                                                                 tcp::socket socket) {
                          if (stopping || error == asio::error::operation_aborted) {
                            return;
                          }
                          if (error) {
                            // Out of file descriptors, say: try again in a moment, not at once.
                            acceptRetry.expires_after(std::chrono::milliseconds(50));
                            acceptRetry.async_wait([this](boost::system::error_code waitError) {
                              if (!waitError && !stopping) {
                                accept();
                              }
                            });
                            return;
                          }
                          admit(std::move(socket));
                          accept();
                        }));
}

void HttpServer::admit(tcp::socket socket) {
  boost::system::error_code peerError;
  const asio::ip::address peer = socket.remote_endpoint(peerError).address();
  // Both pointers outlive the locked block below, so that a session whose last reference is here
  // is not destroyed under the mutex its destructor takes.
  std::shared_ptr<Session> session;
  std::shared_ptr<Session> evicted;
  {
    std::lock_guard lock(sessionsGuard);
    const std::uint64_t id = nextSessionId++;
    // A connection reset before this has no peer: it goes.
    const ConnectionLimits::Admission admission =
        peerError ? ConnectionLimits::Admission{}
                  : connectionLimits.admit(id, peer, clients.trusted(peer));
    if (admission.admitted) {
      session = std::make_shared<Session>(*this, std::move(socket), id, peer);
      sessions.emplace(id, session);
    }
    if (admission.evicted) {
      // Empty when that session is already ending by itself; then there is nothing to evict.
      evicted = sessions[*admission.evicted].lock();
      sessions.erase(*admission.evicted);
    }
  }
  if (evicted) {
    evicted->evict();
  }
  if (session) {
    session->start();
  } else {
    // The socket was not moved into a session, so it is still this function's to close.
    boost::system::error_code ignored;
    socket.close(ignored);
  }
}

void HttpServer::stop() {
  // Set before anything is posted: a session that finishes an answer from now on closes instead of
  // reading another request.
  stopping = true;
  asio::post(acceptStrand, [this] {
    boost::system::error_code ignored;
    acceptor.close(ignored);
    acceptRetry.cancel();
    // No connection comes now: each thread ends once its own are done.
    keepRunning.clear();
  });
  // Strong references are gathered under the lock and used after it, for the same reason as in
  // admit.
  std::vector<std::shared_ptr<Session>> live;
  {
    std::lock_guard lock(sessionsGuard);
    for (const auto& [id, session] : sessions) {
      if (std::shared_ptr<Session> alive = session.lock()) {
        live.push_back(std::move(alive));
      }
    }
  }
  for (const std::shared_ptr<Session>& session : live) {
    session->closeIfIdle();
  }
}

} // namespace Ranking
