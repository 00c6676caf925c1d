// The updater's HTTP GET through libcurl (see lib/update/http_get.h for what
// it promises): certificates always verified, the system's CA store plus the
// request's extra CA file.
//
//   UpdaterConfig config = default_updater_config(curl_http_get);
//
// Blocking; any thread (each call has its own curl handle).
#pragma once

#include "lib/base/result.h"
#include "lib/update/http_get.h"

namespace vesk {

Result<HttpGetReply> curl_http_get(const HttpGetRequest& request);

}  // namespace vesk
