// UTF-8 validity, for texts from outside the program (environment values,
// credential blobs) that must be valid Unicode to be used.
//
//   if (!is_valid_utf8(value)) return std::nullopt;
//
// Thread rules: any thread; pure function.
#pragma once

#include <string_view>

namespace vesk {

// Well-formed UTF-8 per RFC 3629: no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool is_valid_utf8(std::string_view text);

}  // namespace vesk
