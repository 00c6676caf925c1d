// One HTTP GET for the updater, the manifest query and the package download,
// as the update service asks the platform for it. An implementation always
// verifies certificates, asks for the answer without content encoding and
// takes it within the request's limits (limits.h), each broken limit with its
// German error; the Linux one is curl_http_get (src/linux).
//
//   HttpGetFn get = curl_http_get;
//   auto reply = get({.url = endpoint, .accept = "application/json",
//                     .schemes = AllowedSchemes::HttpsOnly, .limits = kManifestLimits});
//   if (reply && reply->status == 204) ...   // no release
//
// Blocking; any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/base/result.h"
#include "lib/update/limits.h"

namespace vesk {

enum class AllowedSchemes { HttpsOnly = 1, HttpOrHttps };

struct HttpGetRequest {
  std::string url;
  std::string accept;
  AllowedSchemes schemes = AllowedSchemes::HttpsOnly;
  TransferLimits limits = kManifestLimits;
  // An extra trusted CA file beside the system's (tests with their own
  // certificate); never a way to switch verification off.
  std::optional<std::filesystem::path> extra_ca_file;
};

struct HttpGetReply {
  long status = 0;
  std::vector<uint8_t> body;
};

// The reply whatever its status; an error for transport failures (the
// client's message) and for a broken limit.
using HttpGetFn = std::function<Result<HttpGetReply>(const HttpGetRequest& request)>;

}  // namespace vesk
