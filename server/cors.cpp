#include "cors.h"

namespace vesk::game {

namespace {

constexpr std::string_view kAppOrigin = "app://localhost";

// "http://127.0.0.1", "http://localhost" or "http://[::1]", with an optional port.
bool is_loopback_http_origin(std::string_view origin) {
  for (std::string_view host : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    if (origin.substr(0, host.size()) != host) {
      continue;
    }
    std::string_view rest = origin.substr(host.size());
    if (rest.empty()) {
      return true;
    }
    if (rest[0] != ':' || rest.size() < 2 || rest.size() > 6) {
      return false;
    }
    return rest.substr(1).find_first_not_of("0123456789") == std::string_view::npos;
  }
  return false;
}

}  // namespace

bool is_allowed_origin(std::string_view origin) {
  return origin == kAppOrigin || is_loopback_http_origin(origin);
}

std::vector<std::pair<std::string, std::string>> cors_headers(std::string_view origin) {
  return {{"Access-Control-Allow-Origin", std::string(origin)},
          {"Access-Control-Allow-Methods", "GET, POST, PATCH, DELETE, OPTIONS"},
          {"Access-Control-Allow-Headers", "Authorization, Content-Type"},
          {"Access-Control-Max-Age", "600"},
          {"Vary", "Origin"}};
}

}  // namespace vesk::game
