/*
 * Judges a request by its header fields alone: the framing check returns the first rule broken, as
 * a status and a text for the client, or nothing when the body may be read. The Host check comes
 * first because it holds for requests without a body too.
 */
#include "ranking/http/requestframing.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/rfc7230.hpp>

#include <cstddef>

namespace Ranking {

namespace http = boost::beast::http;

std::optional<FramingFault> framingFault(const http::request_header<http::fields>& header) {
  const auto hosts = header.count(http::field::host);
  if (hosts > 1 || (hosts == 0 && header.version() >= 11)) {
    return FramingFault{400, "The request needs one Host header field.\n"};
  }
  if (header.count(http::field::transfer_encoding) == 0) {
    return std::nullopt;
  }
  if (header.version() < 11) {
    return FramingFault{400, "HTTP/1.0 has no Transfer-Encoding.\n"};
  }
  if (header.count(http::field::content_length) > 0) {
    return FramingFault{400, "The request's length is given twice.\n"};
  }
  // Several fields make one list.
  std::size_t codings = 0;
  // Only the final value counts, across all the fields in order: "gzip, chunked" leaves true with
  // two codings and gets 501, "chunked, gzip" leaves false and gets 400, and so does an empty
  // list.
  bool lastIsChunked = false;
  for (auto [field, end] = header.equal_range(http::field::transfer_encoding); field != end;
       ++field) {
    for (const auto coding : http::token_list{field->value()}) {
      ++codings;
      lastIsChunked = boost::beast::iequals(coding, "chunked");
    }
  }
  if (!lastIsChunked) {
    return FramingFault{400, "The request's last transfer coding is not chunked.\n"};
  }
  if (codings > 1) {
    return FramingFault{501, "The only transfer coding read here is chunked.\n"};
  }
  return std::nullopt;
}

bool expectsContinue(const http::request_header<http::fields>& header) {
  return header.version() >= 11 &&
         boost::beast::iequals(header[http::field::expect], "100-continue");
}

} // namespace Ranking
