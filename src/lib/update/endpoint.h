// The update endpoint: derived from the game-server address the page holds,
// checked for https, and its placeholders filled in before a query.
//
//   auto endpoint = build_update_endpoint(" https://game.example/ ");
//   if (!endpoint) return make_error(endpoint.error());   // "Ungültige Update-URL: ..."
//   if (auto secure = require_secure_endpoint(*endpoint); !secure) ...
//   std::string url = fill_endpoint_placeholders(endpoint->href, current_target());
//
// Pure code, any thread.
#pragma once

#include <string>
#include <string_view>

#include "lib/base/result.h"
#include "lib/update/url_parser.h"

namespace vesk {

inline constexpr std::string_view kUpdateEndpointSuffix =
    "/api/updates/{{target}}/{{arch}}/{{current_version}}";
inline constexpr std::string_view kInvalidUpdateUrlPrefix = "Ungültige Update-URL: ";
inline constexpr std::string_view kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";

// What the running program fills into an endpoint template.
struct UpdateTarget {
  std::string target;           // "windows" or "linux"
  std::string arch;             // "x86_64"
  std::string current_version;  // "0.1.21"
  std::string installer_kind;   // "nsis", "msi", "run"
};

// The running program's own target: the platform, the architecture, the
// application version and the installer kind its packaging records.
UpdateTarget current_update_target();

// Trims white space, removes every trailing "/", appends the suffix and
// parses the result as an absolute URL.
Result<ParsedUrl> build_update_endpoint(std::string_view api_base_url);

// The updater accepts https endpoints only.
Result<void> require_secure_endpoint(const ParsedUrl& endpoint);

// Replaces {{target}}, {{arch}}, {{current_version}} and {{bundle_type}} in
// their plain and percent-encoded forms.
std::string fill_endpoint_placeholders(std::string_view endpoint, const UpdateTarget& target);

}  // namespace vesk
