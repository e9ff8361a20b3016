#include "httpclient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace RankingTests {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;

HttpAnswer exchange(unsigned short port, http::request<http::string_body> request,
                    std::chrono::milliseconds limit) {
  boost::asio::io_context context;
  beast::tcp_stream stream(context);
  request.version(11);
  request.set(http::field::host, "127.0.0.1");
  request.set(http::field::connection, "close");
  request.prepare_payload();
  HttpAnswer answer;
  beast::error_code error;
  stream.expires_after(limit);
  stream.async_connect(
      {boost::asio::ip::make_address("127.0.0.1"), port}, [&](beast::error_code connected) {
        if (connected) {
          error = connected;
          return;
        }
        http::async_write(stream, request,
                          [&](beast::error_code written, auto) { error = written; });
      });
  context.run();
  if (error) {
    return answer;
  }
  // A context that ran out of work stays stopped. Without the restart the second run would return
  // at once, and the still empty response would be taken for the server's.
  context.restart();
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::async_read(stream, buffer, response, [&](beast::error_code read, auto) { error = read; });
  context.run();
  if (!error) {
    answer.status = static_cast<int>(response.result_int());
    answer.body = response.body();
  }
  return answer;
}

} // namespace

HttpAnswer httpGet(unsigned short port, const std::string& target,
                   std::chrono::milliseconds limit) {
  return exchange(port, {http::verb::get, target, 11}, limit);
}

HttpAnswer httpPostForm(unsigned short port, const std::string& target, const std::string& form,
                        std::chrono::milliseconds limit) {
  http::request<http::string_body> request{http::verb::post, target, 11};
  request.set(http::field::content_type, "application/x-www-form-urlencoded");
  request.body() = form;
  return exchange(port, std::move(request), limit);
}

} // namespace RankingTests
