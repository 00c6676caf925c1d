#include "lib/update/endpoint.h"

#include <array>
#include <cstdint>

#include "lib/base/text_trim.h"
#include "lib/runtime/app_context.h"

namespace vesk {
namespace {

#ifdef _WIN32
constexpr std::string_view kTargetName = "windows";
// The Windows package is the executable (NSIS) installer.
constexpr std::string_view kInstallerKind = "nsis";
#else
constexpr std::string_view kTargetName = "linux";
// The Linux package is a self-contained executable installer.
constexpr std::string_view kInstallerKind = "run";
#endif

std::string percent_encode_version(std::string_view version) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char ch : version) {
    auto c = static_cast<unsigned char>(ch);
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t pos = text.find(from); pos != std::string::npos;
       pos = text.find(from, pos + to.size()))
    text.replace(pos, from.size(), to);
}

}  // namespace

UpdateTarget current_update_target() {
  return UpdateTarget{std::string(kTargetName), "x86_64", std::string(kAppVersion),
                      std::string(kInstallerKind)};
}

Result<ParsedUrl> build_update_endpoint(std::string_view api_base_url) {
  std::string_view base = trim_unicode_white_space(api_base_url);
  while (!base.empty() && base.back() == '/')
    base.remove_suffix(1);
  std::string text = std::string(base) + std::string(kUpdateEndpointSuffix);
  auto url = parse_absolute_url(text);
  if (!url)
    return make_error(std::string(kInvalidUpdateUrlPrefix) + url.error());
  return url;
}

Result<void> require_secure_endpoint(const ParsedUrl& endpoint) {
  if (endpoint.scheme != "https")
    return make_error(std::string(kInsecureEndpointError));
  return success();
}

std::string fill_endpoint_placeholders(std::string_view endpoint, const UpdateTarget& target) {
  const std::array<std::pair<std::string_view, std::string>, 4> values = {{
      {"current_version", percent_encode_version(target.current_version)},
      {"target", target.target},
      {"arch", target.arch},
      {"bundle_type", target.installer_kind},
  }};
  std::string text(endpoint);
  for (const auto& [name, value] : values) {
    replace_all(text, "{{" + std::string(name) + "}}", value);
    replace_all(text, "%7B%7B" + std::string(name) + "%7D%7D", value);
  }
  return text;
}

}  // namespace vesk
