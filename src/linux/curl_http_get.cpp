#include "linux/curl_http_get.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "lib/runtime/app_context.h"
#include "lib/update/errors.h"

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;

// The body as it arrives, refused as soon as it would pass the limit, and the
// pace it arrives at.
struct BodySink {
  std::vector<uint8_t>* body;
  const TransferLimits* limits;
  Clock::time_point started;
  bool too_large = false;
  bool below_average_rate = false;
};

size_t append_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->limits->max_body_bytes) {
    sink->too_large = true;
    return 0;  // ends the transfer with a write error
  }
  sink->body->insert(sink->body->end(), data, data + bytes);
  return bytes;
}

// Called often while the transfer runs, and about once a second while nothing
// comes: ends it once the body falls behind the least average rate.
int check_pace(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* sink = static_cast<BodySink*>(user);
  auto elapsed =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sink->started);
  if (keeps_average_rate(*sink->limits, elapsed, sink->body->size()))
    return 0;
  sink->below_average_rate = true;
  return 1;  // ends the transfer
}

// The error of a failed transfer: the German text of a broken limit, else
// the client's message.
std::string transfer_error(CURL* h, CURLcode code, const BodySink& sink,
                           const TransferLimits& limits, const char* client_message) {
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED)
    return transfer_too_large_error(limits);
  if (sink.below_average_rate)
    return transfer_below_average_rate_error(limits);
  if (code == CURLE_OPERATION_TIMEDOUT) {
    double seconds = 0;
    curl_easy_getinfo(h, CURLINFO_CONNECT_TIME, &seconds);
    if (seconds <= 0)  // never connected
      return connect_timeout_error(limits);
    curl_easy_getinfo(h, CURLINFO_TOTAL_TIME, &seconds);
    if (limits.total_timeout && seconds >= static_cast<double>(limits.total_timeout->count()))
      return transfer_total_timeout_error(limits);
    return transfer_too_slow_error(limits);
  }
  return client_message[0] ? std::string(client_message) : std::string(curl_easy_strerror(code));
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<HttpGetReply> curl_http_get(const HttpGetRequest& request) {
  init_curl_once();
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return make_error("failed to create the HTTP client");
  HttpGetReply reply;
  char error_buffer[CURL_ERROR_SIZE] = {};
  const std::string accept = "Accept: " + request.accept;
  const std::string user_agent = std::string(kPackageShortName) + "/" + std::string(kAppVersion);
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
      curl_slist_append(nullptr, accept.c_str()), curl_slist_free_all);
  // No compressed answers: what is counted against the limit is what is kept.
  headers.reset(curl_slist_append(headers.release(), "Accept-Encoding: identity"));
  const char* schemes = request.schemes == AllowedSchemes::HttpsOnly ? "https" : "http,https";

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer);
  const TransferLimits& limits = request.limits;
  BodySink sink{&reply.body, &limits, Clock::now()};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  if (limits.min_average_bytes_per_second > 0) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_pace);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  // An announced length past the limit is refused before the body comes.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_body_bytes));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT,
                   static_cast<long>(limits.low_speed_bytes_per_second));
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_window.count()));
  if (limits.total_timeout)
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(limits.total_timeout->count()));
  const std::string ca_file = request.extra_ca_file ? request.extra_ca_file->string() : "";
  if (request.extra_ca_file) {
    // The given file plus the system's certificate folder.
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
  }

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK)
    return make_error(transfer_error(h, code, sink, limits, error_buffer));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace vesk
