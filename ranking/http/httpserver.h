// The HTTP server on Boost.Beast: one io_context a thread, each connection
// on one of them for its whole life (so that nothing is locked between
// threads on the way), the requests that need the store (the handler tells
// which) on threads of their own, keep-alive, and bounds on everything a
// client sends (header size and count, body size, the time a request may
// take to arrive and its header apart, the number of connections in all and
// from one client, see ConnectionLimits). SIGTERM or SIGINT stops
// accepting, closes idle connections, lets the requests in flight finish and
// returns.
#pragma once

#include "ranking/http/clientaddress.h"
#include "ranking/http/connectionlimits.h"
#include "ranking/http/requesthandler.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace Ranking {

inline constexpr std::size_t maximumHeaderBytes = 8192;
inline constexpr std::size_t maximumHeaderFields = 64;
// A form's; a replay's is the request handler's (RequestHandler::bodyLimit).
inline constexpr std::size_t maximumBodyBytes = 4096;

struct ServerSettings {
  boost::asio::ip::tcp::endpoint listen{boost::asio::ip::make_address("127.0.0.1"), 8080};
  int threads = 4;
  // From the first byte of a request (or the end of the one before) to its
  // last, and for writing an answer: a client slower than this is dropped.
  std::chrono::milliseconds requestTimeout{10000};
  // The same for the request's header alone, so that connections that hold
  // a header open (idle ones too) are dropped early.
  std::chrono::milliseconds headerTimeout{5000};
  std::size_t maximumConnections = 1000;
  std::size_t maximumConnectionsPerClient = 32;
};

class HttpServer {
public:
  // Binds the address; boost::system::system_error when it cannot.
  HttpServer(const ServerSettings& settings, RequestHandler& handler, ClientAddressRules clients);
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();

  // The address bound (with the port chosen when the setting's was 0).
  boost::asio::ip::tcp::endpoint endpoint() const;

  // Serves until SIGTERM or SIGINT, then drains and returns.
  void run();

private:
  class Session;

  void accept();
  // Keeps the connection or closes it, by the ConnectionLimits.
  void admit(boost::asio::ip::tcp::socket socket);
  void stop();

  using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

  ServerSettings settings;
  RequestHandler& handler;
  ClientAddressRules clients;
  // The first also accepts and waits for the signals.
  std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
  // Keep each thread's context running while connections may still come.
  std::vector<WorkGuard> keepRunning;
  // Threads for the requests that read or write the store, which wait for
  // the disk, so that the connections' threads never do: as many as those,
  // since the uncached reads run here too.
  boost::asio::thread_pool storeThreads;
  std::size_t nextContext = 0;
  boost::asio::strand<boost::asio::io_context::executor_type> acceptStrand;
  boost::asio::ip::tcp::acceptor acceptor;
  boost::asio::steady_timer acceptRetry;
  boost::asio::signal_set signals;
  std::atomic<bool> stopping{false};

  std::mutex sessionsGuard;
  std::uint64_t nextSessionId = 0;
  std::unordered_map<std::uint64_t, std::weak_ptr<Session>> sessions;
  ConnectionLimits connectionLimits; // under sessionsGuard too
};

} // namespace Ranking
