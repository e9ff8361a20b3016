// rukato-ranking: the online ranking of RuKaTo's best scores.
#include "ranking/http/clientaddress.h"
#include "ranking/http/httpserver.h"
#include "ranking/http/requesthandler.h"
#include "ranking/stores/store.h"
#include "ranking/verification/replayverifier.h"

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Printed as it stands by --help. The defaults in it are written by hand, while those in force are
// set in code, such as defaultRegistrationsPerMinute for the 10 registrations a minute, so a
// change has to be made in both places.
constexpr const char* usage = R"(Usage: rukato-ranking [OPTIONS]

Serves the ranking of RuKaTo's best scores: the page the game's H key opens
(/cgi-bin/ranking/ranking.cgi), the ranking (/), the same as JSON
(/api/ranking?offset=N&limit=M), the replays the game posts with its scores
(/api/replays), their verification (/verification?replay=TOKEN), a verified
entry's replay (/api/entry-replay?entry=ID), and a health check (/healthz).

  --listen ADDRESS:PORT    where to listen (default 127.0.0.1:8080; [::1]:8080
                           for IPv6; port 0 picks a free one)
  --database ADDRESS       the store: sqlite:PATH (default sqlite:ranking.sqlite)
  --threads N              threads serving requests (default: the processor
                           count, at most 8)
  --rate-limit N           registrations a minute from one client address,
                           counted by this instance (default 10; 0: no limit)
  --trusted-proxy ADDRESS  a reverse proxy whose X-Forwarded-For names the
                           client; may be given more than once
  --public-origin ORIGIN   the origin the site is reached at through the proxy
                           (e.g. https://rukato.example): registrations posted
                           from pages of other origins are refused; may be
                           given more than once
  --request-timeout MS     the most time a request may take to arrive or its
                           answer to leave (default 10000)
  --header-timeout MS      the most time a request's header may take to arrive,
                           or a kept-alive connection may wait for the next
                           one (default 5000)
  --max-connections N      open connections at most (default 1000); when all
                           are taken, a client holding fewer than the largest
                           holder still gets in, in place of one of those
  --max-connections-per-client N
                           open connections at most from one client address,
                           IPv6 addresses counted by /64 (default 32)
  --web-game DIRECTORY     also serve the game's web build (the folder with
                           index.html, rukato.js and rukato.wasm) at /play/
  --verifier PROGRAM       verify the replays queued in the database with this
                           rukato-verify-replay (instances without it queue
                           replays for those with it)
  --verifiers N            replays verified at once by this instance (default 2)
  --verifier-seconds N     processor time a replay may take (default 30)
  --verifier-memory MB     address space of a verifier (default 512; 0: none)
  --max-replay-bytes N     the largest replay taken (default 4194304, the
                           largest replay file the game writes)
  --replay-queue N         registrations waiting for a verifier at most
                           (default 1000); past it, registering answers 503
  --require-replays        refuse scores that come without their game's replay
  --help                   show this and exit
  --version                show the version and exit

It writes "listening on http://ADDRESS:PORT" to standard error once it
accepts connections, then one line a request: method, path, status, time.
SIGTERM or SIGINT stops it after the requests in flight.
)";

// What the command line settles, with the defaults for what it leaves out. webGame and verifiers
// stay empty unless an option asks for them, and main() starts those parts only when they are set.
struct Options {
  Ranking::ServerSettings server;
  std::string database = "sqlite:ranking.sqlite";
  int rateLimit = Ranking::defaultRegistrationsPerMinute;
  std::vector<boost::asio::ip::address> trustedProxies;
  std::vector<std::string> publicOrigins;
  std::optional<std::filesystem::path> webGame;
  Ranking::ReplayRules replays;
  std::optional<Ranking::VerifierSettings> verifiers;
};

// Makes the verifier settings at the first option that touches them, so that these options may
// come in any order: --verifiers 4 before --verifier PROGRAM fills the same object. parse() checks
// for the program only after the last argument.
Ranking::VerifierSettings& verifierSettings(Options& options) {
  if (!options.verifiers) {
    options.verifiers.emplace();
  }
  return *options.verifiers;
}

// Ends the process with status 2, which tells a refused setting from the status 1 that main()
// returns for other failures. As it never returns, callers need no return or else after it.
// std::exit does not unwind the stack, so the callers' local objects are not destroyed.
[[noreturn]] void refuse(const std::string& problem) {
  std::cerr << "rukato-ranking: " << problem << "\nTry rukato-ranking --help.\n";
  std::exit(2);
}

// Reads the whole text as a decimal number from minimum to maximum, both included, or refuses the
// option. Callers cast the result to narrower types, so the maximum they pass must fit the target,
// as 65535 does for a port.
long long number(std::string_view text, const std::string& option, long long minimum,
                 long long maximum) {
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no leading space or plus sign and reports overflow as an error. It stops at
  // the first character it cannot use without calling that an error, hence the test of end: "80x"
  // yields 80 but stops at the x and is refused.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < minimum ||
      value > maximum) {
    refuse(option + " takes a number from " + std::to_string(minimum) + " to " +
           std::to_string(maximum));
  }
  return value;
}

boost::asio::ip::tcp::endpoint listenAddress(const std::string& text) {
  // Split at the last colon, because an IPv6 address has colons of its own: "[::1]:8080" gives the
  // host "[::1]" and the port "8080".
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    refuse("--listen takes ADDRESS:PORT");
  }
  std::string host = text.substr(0, colon);
  // The brackets belong to the ADDRESS:PORT notation and not to the address, so "[::1]" becomes
  // "::1" before it is parsed.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  boost::system::error_code error;
  // Parses a numeric address and looks up no names, so "localhost" is refused.
  const boost::asio::ip::address address = boost::asio::ip::make_address(host, error);
  if (error) {
    refuse("--listen: \"" + host + "\" is not an IP address");
  }
  // The port is what follows the colon; with nothing there, number() refuses the empty text.
  const auto port = static_cast<unsigned short>(
      number(std::string_view(text).substr(colon + 1), "--listen's port", 0, 65535));
  return {address, port};
}

// As browsers write Origin: a scheme and a host, with a port or not, and
// nothing after them.
std::string publicOrigin(const std::string& text) {
  const std::size_t host = text.find("://");
  if ((!text.starts_with("http://") && !text.starts_with("https://")) || text.size() == host + 3 ||
      text.find('/', host + 3) != std::string::npos) {
    refuse("--public-origin takes http://HOST or https://HOST, with a port or not and no path");
  }
  return text;
}

// Applies the arguments from left to right over the defaults. An option given twice keeps its last
// value, except --trusted-proxy and --public-origin, which add to their lists. Checks that concern
// several options wait until all are read.
Options parse(int argc, char** argv) {
  Options options;
  const unsigned processors = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is not known; the clamp makes that 1
  // thread, and 16 processors 8. Only this default is capped at 8: --threads takes up to 256.
  options.server.threads = static_cast<int>(std::clamp(processors, 1u, 8u));
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    // The options without a value are handled before the check for a following argument, so that
    // they also work in last place.
    if (option == "--help") {
      std::cout << usage;
      std::exit(0);
    }
    if (option == "--version") {
      std::cout << "rukato-ranking " << RUKATO_VERSION << '\n';
      std::exit(0);
    }
    if (option == "--require-replays") {
      options.replays.required = true;
      continue;
    }
    // From here on an argument needs a value after it. This is checked before the name is, so an
    // unknown option in last place is reported as lacking its value.
    if (i + 1 >= argc) {
      refuse(option.starts_with("--") ? option + " needs a value" : "unknown argument " + option);
    }
    // Takes the next argument whatever it looks like and moves past it, so a value that begins
    // with "--" is not read as an option.
    const std::string value = argv[++i];
    if (option == "--listen") {
      options.server.listen = listenAddress(value);
    } else if (option == "--database") {
      options.database = value;
    } else if (option == "--threads") {
      options.server.threads = static_cast<int>(number(value, option, 1, 256));
    } else if (option == "--rate-limit") {
      options.rateLimit = static_cast<int>(number(value, option, 0, 1'000'000));
    } else if (option == "--trusted-proxy") {
      boost::system::error_code error;
      options.trustedProxies.push_back(boost::asio::ip::make_address(value, error));
      if (error) {
        refuse("--trusted-proxy: \"" + value + "\" is not an IP address");
      }
    } else if (option == "--public-origin") {
      options.publicOrigins.push_back(publicOrigin(value));
    } else if (option == "--request-timeout") {
      options.server.requestTimeout =
          std::chrono::milliseconds(number(value, option, 100, 600'000));
    } else if (option == "--header-timeout") {
      options.server.headerTimeout = std::chrono::milliseconds(number(value, option, 100, 600'000));
    } else if (option == "--max-connections-per-client") {
      options.server.maximumConnectionsPerClient =
          static_cast<std::size_t>(number(value, option, 1, 1'000'000));
    } else if (option == "--web-game") {
      options.webGame = value;
    } else if (option == "--verifier") {
      verifierSettings(options).limits.program = value;
    } else if (option == "--verifiers") {
      verifierSettings(options).threads = static_cast<int>(number(value, option, 1, 256));
    } else if (option == "--verifier-seconds") {
      verifierSettings(options).limits.processorTime =
          std::chrono::seconds(number(value, option, 1, 3600));
    } else if (option == "--verifier-memory") {
      // Megabytes to bytes: 512 << 20 is 536870912. A 0 stays 0, which stands for no limit.
      verifierSettings(options).limits.memoryBytes =
          static_cast<std::size_t>(number(value, option, 0, 1 << 20)) << 20;
    } else if (option == "--max-replay-bytes") {
      options.replays.maximumBytes =
          static_cast<std::size_t>(number(value, option, 1, std::int64_t{1} << 30));
    } else if (option == "--replay-queue") {
      options.replays.maximumQueued = number(value, option, 1, 1'000'000);
    } else if (option == "--max-connections") {
      options.server.maximumConnections =
          static_cast<std::size_t>(number(value, option, 1, 1'000'000));
    } else {
      refuse("unknown option " + option);
    }
  }
  // Set as soon as one verifier option was given, so a missing program shows here. The deadline is
  // worked out last, when the processor time is final: --verifier-seconds 30 gives 30 * 2 + 5 = 65
  // seconds.
  if (options.verifiers) {
    Ranking::VerifierLimits& limits = options.verifiers->limits;
    if (limits.program.empty()) {
      refuse("--verifiers, --verifier-seconds and --verifier-memory go with --verifier");
    }
    // Checked at start-up, so that a mistyped path stops the server here and not at the first
    // replay. access() takes a path and does not search PATH: a bare name means a file in the
    // current directory.
    if (access(limits.program.c_str(), X_OK) != 0) {
      refuse("--verifier: " + limits.program.string() + " is not a program this user can run");
    }
    // The wall-clock deadline: the processor time, with room for a machine
    // busy with other verifiers.
    limits.deadline = std::chrono::milliseconds(limits.processorTime) * 2 + std::chrono::seconds(5);
  }
  return options;
}

// Room for the connections allowed: the soft limit of open files raised to
// the hard one.
void raiseOpenFileLimit() {
  rlimit limit{};
  // Each connection holds a file descriptor, and a process may raise its soft limit up to the hard
  // one without privileges. A failure is not reported: the server goes on with the limit it had.
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

} // namespace

// Settings are checked first; then the store, the handler, the verifier and the server are made in
// this order, as each is given the ones it works with. The exit status is 0 after a normal stop, 1
// after a failure and 2 for a refused setting.
int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  raiseOpenFileLimit();
  // The web game's folder is a setting too: checked before the store is
  // opened (and so made, when new).
  std::optional<Ranking::WebGame> webGame;
  if (options.webGame) {
    try {
      // The handler is given a plain pointer to this object, so it has to outlive the handler;
      // being declared outside the try block below, it does.
      webGame.emplace(*options.webGame);
    } catch (const std::exception& wrong) {
      refuse(std::string("--web-game: ") + wrong.what());
    }
  }
  try {
    const std::unique_ptr<Ranking::Store> store = Ranking::openStore(options.database);
    std::unique_ptr<Ranking::ReplayVerifier> verifier;
    Ranking::ReplayRules replays = options.replays;
    // The handler and the verifier need each other, and the handler is made first. The callback
    // therefore captures the pointer by reference and tests it at each call: it is null until the
    // verifier is made, and stays null on an instance without one, where queued replays wait in
    // the store.
    replays.queued = [&verifier] {
      if (verifier) {
        verifier->wake();
      }
    };
    Ranking::RequestHandler handler(*store, options.rateLimit, {}, webGame ? &*webGame : nullptr,
                                    Ranking::FormOrigin(options.publicOrigins), replays);
    if (options.verifiers) {
      // The callback lets the verifier have the handler drop its cached pages, which would
      // otherwise miss a newly listed entry until they expire.
      verifier = std::make_unique<Ranking::ReplayVerifier>(
          *store, *options.verifiers, [&handler] { handler.registrationsChanged(); });
    }
    Ranking::HttpServer server(options.server, handler,
                               Ranking::ClientAddressRules(options.trustedProxies));
    // The address is asked of the server and not taken from the options, because with port 0 the
    // system picks the port. An IPv6 address gets its brackets back, as a URL needs them.
    const boost::asio::ip::tcp::endpoint bound = server.endpoint();
    std::cerr << "rukato-ranking: listening on http://";
    if (bound.address().is_v6()) {
      std::cerr << '[' << bound.address().to_string() << ']';
    } else {
      std::cerr << bound.address().to_string();
    }
    std::cerr << ':' << bound.port() << std::endl;
    server.run();
    // Destroyed here, before the "stopped" line and while the store and the handler that it refers
    // to still exist.
    verifier.reset();
    std::cerr << "rukato-ranking: stopped" << std::endl;
    return 0;
  } catch (const std::invalid_argument& wrong) {
    // openStore() throws this for an address it does not know, so a wrong --database ends like the
    // other refused settings, with the hint to --help and status 2. This handler has to stand
    // before the one for std::exception, which would catch it too.
    refuse(wrong.what());
  } catch (const std::exception& failure) {
    std::cerr << "rukato-ranking: " << failure.what() << std::endl;
    return 1;
  }
}
