// Domain to ASCII for URL hosts: maps a host name (UTF-8) to its ASCII form,
// the non-ASCII labels punycode-encoded behind "xn--".
//
//   auto ascii = domain_to_ascii("Bücher.example");   // "xn--bcher-kva.example"
//
// A compact form of the IDNA mapping: ASCII and full-width letters, the Latin,
// Greek and Cyrillic capitals, the ideographic full stops, ignored and
// disallowed code points. Pure code, any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The ASCII form, or none when `domain` is not a valid international domain
// name (bad UTF-8, a disallowed code point, a broken "xn--" label, empty).
std::optional<std::string> domain_to_ascii(std::string_view domain);

// RFC 3492 punycode of a label's code points (without the "xn--" prefix).
std::optional<std::string> punycode_encode(std::u32string_view label);
std::optional<std::u32string> punycode_decode(std::string_view encoded);

}  // namespace vesk
