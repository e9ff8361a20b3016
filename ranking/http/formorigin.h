// Whether a form posted to the server comes from a page of another site,
// which a browser tells in Origin (and Sec-Fetch-Site): such a post is a
// visitor's browser sent by that site, past the visitor's own intent and
// the rate limit of its address. This site is the origin the request names
// as its host (http://HOST, the server reached directly) and the public
// origins it is given (behind a proxy, whose host and scheme differ); an
// Origin of "null" is this site's only with Sec-Fetch-Site: same-origin. A
// request with neither header (the game, curl, an old browser) is no
// browser of another site.
#pragma once

#include "ranking/http/httpexchange.h"

#include <string>
#include <vector>

namespace Ranking {

class FormOrigin {
public:
  // publicOrigins: scheme://host[:port] each, as browsers write Origin.
  explicit FormOrigin(std::vector<std::string> publicOrigins = {});

  bool fromAnotherSite(const HttpRequest& request) const;

private:
  bool ours(const std::string& origin, const std::string& host) const;

  std::vector<std::string> publicOrigins;
};

} // namespace Ranking
