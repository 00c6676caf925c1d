// The updater's HTTP GET through WinHTTP (see lib/update/http_get.h for what
// it promises): certificates checked against the system's store; a request
// with an extra CA file is refused, since WinHTTP cannot trust one more CA
// for a single request without switching its own check off.
//
//   UpdaterConfig config = updater_config(product_updater_settings(), winhttp_get);
//
// Blocking; any thread (each call has its own session).
#pragma once

#include "lib/base/result.h"
#include "lib/update/http_get.h"

namespace vesk {

Result<HttpGetReply> winhttp_get(const HttpGetRequest& request);

}  // namespace vesk
