// The `app://localhost/<path>` scheme: serves the embedded files to the web
// views, decompressed per request, with a Content-Type by extension; paths
// not in the table (and other hosts) answer 404.
//
//   register_app_scheme(web_context, &context.assets);
//   webkit_web_view_load_uri(view, page_uri("index.html").c_str());
//
// Main thread only (WebKit calls the handler there). `files` must outlive the
// web context.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "lib/runtime/embedded_files.h"

namespace vesk {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";

void register_app_scheme(WebKitWebContext* context, const EmbeddedFiles* files);

// The address of a page of the table given as in the window settings
// ("index.html"); addresses with a scheme are kept as they are.
std::string page_uri(std::string_view url);

// Whether `uri` is a page of our own origin, `app://localhost/...`.
bool is_app_origin_uri(std::string_view uri);

}  // namespace vesk
