#include "app_scheme.h"

#include <memory>
#include <optional>

#include "content_type.h"
#include "embedded_reader.h"

namespace vesk {
namespace {

struct GFreeDeleter {
  void operator()(void* p) const { g_free(p); }
};
using GString_ = std::unique_ptr<char, GFreeDeleter>;

// The decoded request path, or none when the address is not ours.
std::optional<std::string> request_path(const char* uri) {
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed)
    return std::nullopt;
  std::optional<std::string> out;
  const char* host = g_uri_get_host(parsed);
  if (host && std::string_view(host) == "localhost") {
    GString_ decoded(g_uri_unescape_string(g_uri_get_path(parsed), nullptr));
    if (decoded) {
      out = decoded.get();
      if (out->empty() || *out == "/")
        out = "/index.html";
    }
  }
  g_uri_unref(parsed);
  return out;
}

void finish(WebKitURISchemeRequest* request, std::string body, guint status,
            std::string_view content_type) {
  auto* owned = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  auto length = static_cast<gint64>(g_bytes_get_size(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // Pages see only the headers set here (this call replaces them all).
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto* files = static_cast<const EmbeddedFiles*>(data);
  std::optional<std::string> path = request_path(webkit_uri_scheme_request_get_uri(request));
  std::optional<std::string> bytes;
  if (path)
    bytes = read_embedded_file(*files, *path);
  if (!bytes) {
    finish(request, "Not Found", 404, "text/plain");
    return;
  }
  finish(request, std::move(*bytes), 200, content_type_for_path(*path));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const EmbeddedFiles* files) {
  webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve,
                                         const_cast<EmbeddedFiles*>(files), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
}

std::string page_uri(std::string_view url) {
  if (url.find("://") != std::string_view::npos)
    return std::string(url);
  while (!url.empty() && url.front() == '/')
    url.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(url);
}

bool is_app_origin_uri(std::string_view uri) {
  return uri.starts_with(std::string(kAppOrigin) + "/");
}

}  // namespace vesk
