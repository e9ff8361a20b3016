// The post on WinHTTP, synchronous: the whole time is shared out among the
// four waits WinHttpSetTimeouts bounds (resolving, connecting, sending,
// receiving), so that together they stay within it.
#include "platform/platform.h"

#include <windows.h>
#include <winhttp.h>

#include <optional>
#include <string>

namespace {

// Closes its handle when it goes out of scope, so each early return in postBytes cleans up. Locals
// go in reverse order: request, connection, then session. Copying is forbidden because two owners
// would close one handle twice.
struct InternetHandle {
  HINTERNET handle;
  explicit InternetHandle(HINTERNET opened) : handle(opened) {}
  ~InternetHandle() {
    if (handle != nullptr) {
      WinHttpCloseHandle(handle);
    }
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

std::wstring wide(const char* text) {
  // A length of -1 makes the count include the terminator: "abc" measures 4, and the result is cut
  // back to 3 below. A failed conversion gives an empty string, which postBytes turns away.
  const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  if (length <= 0) {
    return {};
  }
  std::wstring result(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
  result.resize(static_cast<std::size_t>(length - 1));
  return result;
}

// The answer's body once its status is known to be 201; none when it is
// longer than the limit.
std::optional<std::string> readAnswer(HINTERNET request) {
  std::string answer;
  for (;;) {
    char buffer[1024];
    DWORD count = 0;
    if (!WinHttpReadData(request, buffer, sizeof buffer, &count)) {
      return std::nullopt;
    }
    // A successful read of 0 bytes marks the end of the body. A failed read drops what had
    // arrived, so no partial answer is returned.
    if (count == 0) {
      return answer;
    }
    answer.append(buffer, count);
    // A body of exactly the limit is accepted. The test follows every piece, so the string passes
    // the limit by at most 1024 bytes before it is given up.
    if (answer.size() > Platform::postAnswerLimit) {
      return std::nullopt;
    }
  }
}

} // namespace

std::optional<std::string> Platform::postBytes(const char* address,
                                               std::span<const std::uint8_t> body,
                                               unsigned timeoutMilliseconds) {
  // WinHTTP takes the body's length as a 32-bit DWORD, so a larger body is refused before the cast
  // below could cut it short.
  if (address == nullptr || body.size() > MAXDWORD) {
    return std::nullopt;
  }
  std::wstring url = wide(address);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // A length of -1 with a null pointer asks WinHttpCrackUrl to point into the url instead of
  // copying. These parts have no terminator of their own, so the strings below are built from
  // pointer and length while url is alive.
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), 0, 0, &parts) ||
      (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS)) {
    return std::nullopt;
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  const std::wstring target = std::wstring(parts.lpszUrlPath, parts.dwUrlPathLength) +
                              std::wstring(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  const InternetHandle session(WinHttpOpen(L"rukato", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                           WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  // WinHttpSetTimeouts takes 0 as no limit at all; the added 1 keeps a time below 4 ms, such as 3
  // / 4 = 0, from waiting for ever.
  const int eachWait = static_cast<int>(timeoutMilliseconds / 4 + 1);
  if (session.handle == nullptr ||
      !WinHttpSetTimeouts(session.handle, eachWait, eachWait, eachWait, eachWait)) {
    return std::nullopt;
  }
  // The port is the URL's own or, when it names none, the default of its scheme.
  const InternetHandle connection(WinHttpConnect(session.handle, host.c_str(), parts.nPort, 0));
  if (connection.handle == nullptr) {
    return std::nullopt;
  }
  const InternetHandle request(
      WinHttpOpenRequest(connection.handle, L"POST", target.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES,
                         parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  const DWORD length = static_cast<DWORD>(body.size());
  if (request.handle == nullptr ||
      !WinHttpSendRequest(request.handle, L"Content-Type: application/octet-stream\r\n",
                          static_cast<DWORD>(-1L), const_cast<std::uint8_t*>(body.data()), length,
                          length, 0) ||
      !WinHttpReceiveResponse(request.handle, nullptr)) {
    return std::nullopt;
  }
  DWORD status = 0;
  DWORD statusSize = sizeof status;
  // The number flag delivers the status as a DWORD instead of text. Any status but 201, even 200,
  // yields no answer.
  if (!WinHttpQueryHeaders(request.handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &statusSize,
                           WINHTTP_NO_HEADER_INDEX) ||
      status != 201) {
    return std::nullopt;
  }
  return readAnswer(request.handle);
}
