// One HTTP GET through libcurl for the updater: the manifest query and the
// package download. Certificates are always verified; the answer is asked
// for without content encoding and taken within the request's limits
// (update_limits.h), each broken limit with its German error.
//
//   auto reply = http_get({.url = endpoint, .accept = "application/json",
//                          .schemes = AllowedSchemes::HttpsOnly, .limits = kManifestLimits});
//   if (reply && reply->status == 204) ...   // no release
//
// Blocking; any thread (each call has its own curl handle).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "result.h"
#include "update_limits.h"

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
Result<HttpGetReply> http_get(const HttpGetRequest& request);

}  // namespace vesk
