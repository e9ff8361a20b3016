// What a request's header must say before its body is read (RFC 9112):
// a Host field, exactly one (in HTTP/1.1 always); a Transfer-Encoding only
// in HTTP/1.1, never beside a Content-Length, ending in chunked, the one
// coding this server reads. A request that breaks these could be framed
// one way here and another way by a proxy in front, so it is refused and
// its connection closed.
#pragma once

#include <boost/beast/http/fields.hpp>
#include <boost/beast/http/message.hpp>

#include <optional>
#include <string_view>

namespace Ranking {

struct FramingFault {
  int status;
  std::string_view message;
};

std::optional<FramingFault>
framingFault(const boost::beast::http::request_header<boost::beast::http::fields>& header);

// Whether the client waits for a "100 Continue" before it sends the body.
bool expectsContinue(const boost::beast::http::request_header<boost::beast::http::fields>& header);

} // namespace Ranking
