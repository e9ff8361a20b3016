#include "ranking/http/formorigin.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace Ranking {

namespace {

// Schemes and host names compare without case.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

} // namespace

FormOrigin::FormOrigin(std::vector<std::string> publicOrigins)
    : publicOrigins(std::move(publicOrigins)) {}

bool FormOrigin::ours(const std::string& origin, const std::string& host) const {
  constexpr std::string_view directScheme = "http://";
  if (!host.empty() && origin.size() == directScheme.size() + host.size() &&
      sameText(std::string_view(origin).substr(0, directScheme.size()), directScheme) &&
      sameText(std::string_view(origin).substr(directScheme.size()), host)) {
    return true;
  }
  return std::any_of(publicOrigins.begin(), publicOrigins.end(),
                     [&origin](const std::string& allowed) { return sameText(origin, allowed); });
}

bool FormOrigin::fromAnotherSite(const HttpRequest& request) const {
  if (sameText(request.fetchSite, "cross-site")) {
    return true;
  }
  if (request.origin.empty()) {
    return false;
  }
  // The pages' Referrer-Policy: no-referrer makes browsers send "null" for
  // their own forms too (as for a sandboxed or local page): then only
  // Sec-Fetch-Site tells the site's own page.
  if (request.origin == "null") {
    return !sameText(request.fetchSite, "same-origin");
  }
  return !ours(request.origin, request.host);
}

} // namespace Ranking
