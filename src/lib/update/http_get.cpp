#include "http_get.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "app_context.h"

namespace vesk {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
constexpr long kBoundedTimeoutSeconds = 120;

size_t append_body(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<uint8_t>*>(user);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

Result<HttpGetReply> http_get(const HttpGetRequest& request) {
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
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &reply.body);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (request.timeout == RequestTimeout::Bounded) {
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, kBoundedTimeoutSeconds);
  }
  const std::string ca_file = request.extra_ca_file ? request.extra_ca_file->string() : "";
  if (request.extra_ca_file) {
    // The given file plus the system's certificate folder.
    curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
    curl_easy_setopt(h, CURLOPT_CAPATH, "/etc/ssl/certs");
  }

  CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK)
    return make_error(error_buffer[0] ? std::string(error_buffer)
                                      : std::string(curl_easy_strerror(code)));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

}  // namespace vesk
