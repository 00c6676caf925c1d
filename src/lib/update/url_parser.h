// A URL parser for absolute URLs after the WHATWG URL Standard, as far as the
// update endpoint needs it: scheme, user info, host (domain, IPv4, IPv6,
// opaque), port, path with dot segments, query and fragment, each
// percent-encoded by the standard's sets.
//
//   auto url = parse_absolute_url("https://Example.com:443/a/../b");
//   if (url) use(url->href);   // "https://example.com/b"
//
// Pure code, any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "lib/base/result.h"

namespace vesk {

// The parser's messages for the failures this parser can meet.
inline constexpr std::string_view kUrlEmptyHost = "empty host";
inline constexpr std::string_view kUrlInvalidDomain = "invalid international domain name";
inline constexpr std::string_view kUrlInvalidPort = "invalid port number";
inline constexpr std::string_view kUrlInvalidIpv4 = "invalid IPv4 address";
inline constexpr std::string_view kUrlInvalidIpv6 = "invalid IPv6 address";
inline constexpr std::string_view kUrlInvalidDomainCharacter = "invalid domain character";
inline constexpr std::string_view kUrlRelativeWithoutBase = "relative URL without a base";
inline constexpr std::string_view kUrlOverflow = "URLs more than 4 GB are not supported";

struct ParsedUrl {
  std::string scheme;               // lower case, without ':'
  std::optional<std::string> host;  // serialized; none for URLs without authority
  std::optional<uint16_t> port;     // none when absent or the scheme's default
  std::string href;                 // the whole URL in its serialized form
};

// Parses `input` as an absolute URL with no base. The error is the parser's
// message from the constants above.
Result<ParsedUrl> parse_absolute_url(std::string_view input);

}  // namespace vesk
