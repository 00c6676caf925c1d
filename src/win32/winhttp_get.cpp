// The updater's HTTP GET on Windows, through WinHTTP: the same request and
// reply as the libcurl client on Linux (lib/update/http_get.h). Certificates are
// checked by WinHTTP against the system's store and nothing here relaxes
// that; redirects are followed by hand so that every hop obeys the allowed
// schemes, as the Linux client does.
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>
// After windows.h, which they build on.
#include <shlwapi.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "lib/runtime/app_context.h"
#include "lib/update/errors.h"
#include "win32/win32_error_text.h"
#include "win32/winhttp_get.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;

struct InternetHandle {
  void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, InternetHandle>;

// WinHTTP's own message for one of its error codes.
std::string winhttp_message(DWORD code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                    FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                GetModuleHandleW(L"winhttp.dll"), code, 0,
                                reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer)
    LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.'))
    text.pop_back();
  if (text.empty())
    return "WinHTTP error " + std::to_string(code);
  return utf8_from_wide(text) + " (WinHTTP error " + std::to_string(code) + ")";
}

struct Target {
  bool https = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;  // path and query
};

Result<Target> split_url(const std::wstring& url, AllowedSchemes schemes) {
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength =
      static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts))
    return make_error(winhttp_message(GetLastError()));
  Target target;
  target.https = parts.nScheme == INTERNET_SCHEME_HTTPS;
  bool allowed = target.https ||
                 (parts.nScheme == INTERNET_SCHEME_HTTP && schemes == AllowedSchemes::HttpOrHttps);
  if (!allowed) {
    std::wstring scheme(parts.lpszScheme, parts.dwSchemeLength);
    return make_error("Protocol \"" + utf8_from_wide(scheme) + "\" not supported or disabled");
  }
  target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  target.port = parts.nPort;
  target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  if (parts.lpszExtraInfo)
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (target.path.empty())
    target.path = L"/";
  return target;
}

std::optional<std::wstring> header_text(HINTERNET request, DWORD query) {
  DWORD size = 0;
  WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                      WINHTTP_NO_HEADER_INDEX);
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
    return std::nullopt;
  std::wstring text(size / sizeof(wchar_t), L'\0');
  if (!WinHttpQueryHeaders(request, query, WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return std::nullopt;
  text.resize(size / sizeof(wchar_t));
  return text;
}

// WinHTTP's own time-out code; Wine's passes the socket's on.
bool timed_out(DWORD code) {
  return code == ERROR_WINHTTP_TIMEOUT || code == WSAETIMEDOUT;
}

bool is_redirect(DWORD status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Which limit ends a wait that times out.
enum class WaitLimit { SlowWindow = 1, Total, AverageRate };

struct Wait {
  int ms = 0;
  WaitLimit limit = WaitLimit::SlowWindow;
};

// Tells a broken time limit from the transfer's other failures.
struct Clockwork {
  const TransferLimits& limits;
  Clock::time_point started = Clock::now();

  std::chrono::milliseconds elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  }
  bool total_passed() const {
    return limits.total_timeout && Clock::now() - started >= *limits.total_timeout;
  }
  // The longest a single wait may take with `received` bytes of the body
  // in: the slow-transfer window, cut to what is left of the whole-request
  // limit and of the time the average rate allows.
  Wait next_wait(uint64_t received) const {
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(limits.low_speed_window);
    WaitLimit limit = WaitLimit::SlowWindow;
    auto cut_to = [&](std::chrono::milliseconds left, WaitLimit by) {
      left = std::max(left, std::chrono::milliseconds(1));
      if (left < wait) {
        wait = left;
        limit = by;
      }
    };
    if (limits.total_timeout)
      cut_to(
          std::chrono::duration_cast<std::chrono::milliseconds>(*limits.total_timeout) - elapsed(),
          WaitLimit::Total);
    if (auto deadline = average_rate_deadline(limits, received))
      cut_to(*deadline - elapsed(), WaitLimit::AverageRate);
    return {static_cast<int>(wait.count()), limit};
  }
  std::string timeout_error(WaitLimit limit) const {
    switch (limit) {
      case WaitLimit::Total:
        return transfer_total_timeout_error(limits);
      case WaitLimit::AverageRate:
        return transfer_below_average_rate_error(limits);
      case WaitLimit::SlowWindow:
        break;
    }
    return transfer_too_slow_error(limits);
  }
};

// The body, within the size limit and at the least speeds the limits ask.
Result<std::vector<uint8_t>> read_body(HINTERNET request, const Clockwork& clock) {
  const TransferLimits& limits = clock.limits;
  std::vector<uint8_t> body;
  auto window_start = Clock::now();
  size_t window_bytes = 0;
  for (;;) {
    if (clock.total_passed())
      return make_error(transfer_total_timeout_error(limits));
    if (!keeps_average_rate(limits, clock.elapsed(), body.size()))
      return make_error(transfer_below_average_rate_error(limits));
    Wait wait = clock.next_wait(body.size());
    WinHttpSetTimeouts(request, wait.ms, wait.ms, wait.ms, wait.ms);
    DWORD available = 0;
    if (!WinHttpQueryDataAvailable(request, &available)) {
      DWORD code = GetLastError();
      return make_error(timed_out(code) ? clock.timeout_error(wait.limit) : winhttp_message(code));
    }
    if (available == 0)
      return body;
    if (body.size() + available > limits.max_body_bytes)
      return make_error(transfer_too_large_error(limits));
    size_t at = body.size();
    body.resize(at + available);
    DWORD read = 0;
    if (!WinHttpReadData(request, body.data() + at, available, &read)) {
      DWORD code = GetLastError();
      return make_error(timed_out(code) ? clock.timeout_error(wait.limit) : winhttp_message(code));
    }
    body.resize(at + read);
    // Too slow when a whole window brought less than the least speed.
    window_bytes += read;
    auto now = Clock::now();
    if (now - window_start >= limits.low_speed_window) {
      auto seconds = static_cast<size_t>(limits.low_speed_window.count());
      if (window_bytes < limits.low_speed_bytes_per_second * seconds)
        return make_error(transfer_too_slow_error(limits));
      window_start = now;
      window_bytes = 0;
    }
  }
}

struct Hop {
  HttpGetReply reply;
  std::optional<std::wstring> location;  // set for a redirect
};

Result<Hop> get_once(HINTERNET session, const std::wstring& url, const HttpGetRequest& request,
                     const Clockwork& clock) {
  auto target = split_url(url, request.schemes);
  if (!target)
    return make_error(target.error());
  Handle connection(WinHttpConnect(session, target->host.c_str(), target->port, 0));
  if (!connection)
    return make_error(winhttp_message(GetLastError()));
  Handle handle(WinHttpOpenRequest(connection.get(), L"GET", target->path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   target->https ? WINHTTP_FLAG_SECURE : 0));
  if (!handle)
    return make_error(winhttp_message(GetLastError()));
  HINTERNET h = handle.get();
  DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
  WinHttpSetOption(h, WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects);
  int connect_ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(clock.limits.connect_timeout).count());
  Wait wait = clock.next_wait(0);
  WinHttpSetTimeouts(h, connect_ms, connect_ms, wait.ms, wait.ms);
  // No compressed answers: what is counted against the limit is what is kept.
  std::wstring headers =
      L"Accept: " + wide_from_utf8(request.accept) + L"\r\nAccept-Encoding: identity\r\n";
  if (!WinHttpSendRequest(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                          WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    DWORD code = GetLastError();
    return make_error(timed_out(code) ? connect_timeout_error(clock.limits)
                                      : winhttp_message(code));
  }
  if (!WinHttpReceiveResponse(h, nullptr)) {
    DWORD code = GetLastError();
    return make_error(timed_out(code) ? clock.timeout_error(wait.limit) : winhttp_message(code));
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    return make_error(winhttp_message(GetLastError()));
  Hop hop;
  hop.reply.status = static_cast<long>(status);
  if (is_redirect(status)) {
    if (auto location = header_text(h, WINHTTP_QUERY_LOCATION)) {
      hop.location = location;
      return hop;
    }
  }
  // An announced length past the limit is refused before the body comes.
  if (auto length = header_text(h, WINHTTP_QUERY_CONTENT_LENGTH)) {
    if (std::wcstoull(length->c_str(), nullptr, 10) > clock.limits.max_body_bytes)
      return make_error(transfer_too_large_error(clock.limits));
  }
  auto body = read_body(h, clock);
  if (!body)
    return make_error(body.error());
  hop.reply.body = std::move(*body);
  return hop;
}

// `location` resolved against the address that answered with it.
Result<std::wstring> resolve_location(const std::wstring& base, const std::wstring& location) {
  std::wstring out(8192, L'\0');
  DWORD size = static_cast<DWORD>(out.size());
  if (FAILED(UrlCombineW(base.c_str(), location.c_str(), out.data(), &size, URL_DONT_SIMPLIFY)))
    return make_error("the redirect address is not valid");
  out.resize(size);
  return out;
}

}  // namespace

Result<HttpGetReply> winhttp_get(const HttpGetRequest& request) {
  // WinHTTP trusts what the system's certificate store trusts, nothing else.
  if (request.extra_ca_file)
    return make_error(
        "extra CA files are not supported here; the system's certificate store "
        "decides which servers are trusted");
  const std::wstring user_agent =
      wide_from_utf8(std::string(kPackageShortName) + "/" + std::string(kAppVersion));
  Handle session(WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                             WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session)
    return make_error(winhttp_message(GetLastError()));
  Clockwork clock{request.limits};
  std::wstring url = wide_from_utf8(request.url);
  for (int redirects = 0;; ++redirects) {
    auto hop = get_once(session.get(), url, request, clock);
    if (!hop)
      return make_error(hop.error());
    if (!hop->location)
      return std::move(hop->reply);
    if (redirects == kMaxRedirects)
      return make_error("Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
    auto next = resolve_location(url, *hop->location);
    if (!next)
      return make_error(next.error());
    url = std::move(*next);
  }
}

}  // namespace vesk
