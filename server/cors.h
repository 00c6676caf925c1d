// Cross-origin rules: the pages run at app://localhost, the browser-source
// page and page tests on a loopback http origin; those get CORS headers,
// every other origin none.
//
//   if (is_allowed_origin(origin)) add the headers of cors_headers(origin)
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk::game {

bool is_allowed_origin(std::string_view origin);

// The headers for a reply to an allowed origin (preflights included).
std::vector<std::pair<std::string, std::string>> cors_headers(std::string_view origin);

}  // namespace vesk::game
