// The game's web build, served at /play/: the files of its folder, read
// once at start-up, each kept as it is and gzip-compressed, with an entity
// tag for each. Beast has no HTTP compression of its own; zlib does it, once.
#pragma once

#include "ranking/http/httpexchange.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace Ranking {

inline constexpr std::string_view webGamePath = "/play/";

class WebGame {
public:
  // std::runtime_error when the folder holds no index.html.
  explicit WebGame(const std::filesystem::path& directory);

  // The answer to a GET or HEAD of `path` under /play/: the file, 304 when
  // the client's copy is current, 404 for a name that is not the game's.
  HttpResponse respond(std::string_view path, const HttpRequest& request) const;

private:
  struct File {
    std::string contentType;
    std::string body;
    std::string gzipBody;      // empty when compressing does not pay
    std::string entityTag;     // of the body as it is
    std::string gzipEntityTag; // of the compressed body
  };
  std::map<std::string, File, std::less<>> files;
};

} // namespace Ranking
