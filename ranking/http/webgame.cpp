/*
 * Loads the web build into memory and answers requests from there. The constructor reads each file
 * of a known type, computes its entity tags and keeps a gzip copy when that is smaller. respond()
 * then finds a file by name, picks one of its forms by the request's Accept-Encoding, and answers
 * with the body, a 304 or a 404. It only reads the map filled at construction, so a file changed
 * on disk is not served until the next start.
 */
#include "ranking/http/webgame.h"

#include "ranking/http/entitytag.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Ranking {

namespace {

// What the web build holds, by the end of the name.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> contentTypes = {{
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".wasm", "application/wasm"},
    {".css", "text/css; charset=utf-8"},
    {".png", "image/png"},
    {".webmanifest", "application/manifest+json"},
}};

// The page runs the game's script and compiles its WebAssembly, and keeps
// them offline with its service worker and manifest, from this server only.
constexpr const char* contentSecurityPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; "
    "style-src 'self'; img-src 'self'; worker-src 'self'; manifest-src 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";
// Every answer is checked again (a new build keeps its file names), and a
// current copy costs a 304.
constexpr const char* cacheControl = "no-cache";

constexpr int gzipWindowBits = 15 + 16; // zlib's window, with a gzip wrapper

// Compresses in one call: the output is sized for the worst case first, then cut to what was
// written. Throws std::runtime_error if zlib fails, which stops the construction of the WebGame.
std::string gzip(const std::string& bytes) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, gzipWindowBits, 9,
                   Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib cannot compress");
  }
  // deflateBound() must come after deflateInit2(), so that its bound counts the gzip wrapper. With
  // that much room, Z_FINISH ends the stream in a single call.
  std::string compressed(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(compressed.data());
  stream.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&stream, Z_FINISH);
  compressed.resize(stream.total_out);
  // Freed before the result is checked, so that the throw below does not leak zlib's state.
  deflateEnd(&stream);
  if (result != Z_STREAM_END) {
    throw std::runtime_error("zlib cannot compress");
  }
  return compressed;
}

// Whether an Accept-Encoding header takes gzip (not refused with q=0).
bool acceptsGzip(std::string_view acceptEncoding) {
  // Takes one comma-separated item a turn. For "br, gzip;q=0.5" the first turn sees br and goes
  // on; the second drops the leading space and finds the coding "gzip" with the parameters
  // "q=0.5".
  while (!acceptEncoding.empty()) {
    const std::size_t comma = acceptEncoding.find(',');
    std::string_view item = acceptEncoding.substr(0, comma);
    acceptEncoding =
        comma == std::string_view::npos ? std::string_view() : acceptEncoding.substr(comma + 1);
    while (!item.empty() && item.front() == ' ') {
      item.remove_prefix(1);
    }
    const std::size_t semicolon = item.find(';');
    std::string_view coding = item.substr(0, semicolon);
    while (!coding.empty() && coding.back() == ' ') {
      coding.remove_suffix(1);
    }
    if (coding == "gzip" || coding == "*") {
      const std::string_view parameters =
          semicolon == std::string_view::npos ? std::string_view() : item.substr(semicolon + 1);
      // A zero weight has no digit other than 0: "q=0" and "q=0.000" refuse, while "q=0.5" also
      // contains "q=0" but is accepted for its 5.
      const bool refused = parameters.find("q=0") != std::string_view::npos &&
                           parameters.find_first_of("123456789") == std::string_view::npos;
      return !refused;
    }
  }
  return false;
}

} // namespace

WebGame::WebGame(const std::filesystem::path& directory) {
  // The iterator does not go into subfolders, and files are kept under their bare names, so the
  // build has to be flat.
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(directory)) {
    const std::string extension = entry.path().extension().string();
    for (const auto& [ending, type] : contentTypes) {
      if (entry.is_regular_file() && extension == ending) {
        std::ifstream input(entry.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << input.rdbuf();
        File file{std::string(type), bytes.str(), "", "", ""};
        // Both tags are computed from the uncompressed bytes; the suffix keeps them apart, as the
        // two forms are different bytes under one address.
        file.entityTag = entityTagOf(file.body, "");
        file.gzipEntityTag = entityTagOf(file.body, "-gzip");
        std::string compressed = gzip(file.body);
        // An empty gzipBody tells respond() to send the plain form, as for a PNG that compression
        // would not shrink.
        if (compressed.size() < file.body.size()) {
          file.gzipBody = std::move(compressed);
        }
        files.emplace(entry.path().filename().string(), std::move(file));
      }
    }
  }
  if (!files.contains("index.html")) {
    throw std::runtime_error("the web game's folder " + directory.string() +
                             " holds no index.html (build it with the web preset)");
  }
}

HttpResponse WebGame::respond(std::string_view path, const HttpRequest& request) const {
  // The path must begin with webGamePath, as the prefix is cut by length alone: "/play/rukato.js"
  // gives "rukato.js", and "/play/" gives an empty name, which stands for index.html.
  std::string_view name = path.substr(webGamePath.size());
  if (name.empty()) {
    name = "index.html";
  }
  HttpResponse response;
  // At most 32 characters of the requested name go into the log path, however long the request's
  // was.
  response.logPath = std::string(webGamePath) + std::string(name.substr(0, 32));
  const auto found = files.find(name);
  if (found == files.end()) {
    response.status = 404;
    response.contentType = "text/plain; charset=utf-8";
    response.body = "There is no such file of the game.\n";
    return response;
  }
  const File& file = found->second;
  response.contentType = file.contentType;
  const bool compressed = !file.gzipBody.empty() && acceptsGzip(request.acceptEncoding);
  const std::string& entityTag = compressed ? file.gzipEntityTag : file.entityTag;
  // Set before the 304 is decided, so that it carries the same headers as the full answer. Vary
  // tells caches that the form depends on Accept-Encoding.
  response.headers = {{"Cache-Control", cacheControl},
                      {"ETag", entityTag},
                      {"Vary", "Accept-Encoding"},
                      {"Content-Security-Policy", contentSecurityPolicy}};
  if (matchesEntityTag(request.ifNoneMatch, entityTag)) {
    response.status = 304;
    return response;
  }
  if (compressed) {
    response.body = file.gzipBody;
    response.headers.emplace_back("Content-Encoding", "gzip");
  } else {
    response.body = file.body;
  }
  return response;
}

} // namespace Ranking
