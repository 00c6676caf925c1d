// Trimming of Unicode white space (the White_Space property) from UTF-8 text,
// and the ASCII-only case-insensitive comparison used for monitor names.
//
//   trim_unicode_white_space("\u3000 DISPLAY1 ") -> "DISPLAY1"
//
// Thread rules: pure functions, any thread.
#pragma once

#include <string_view>

namespace vesk {

std::string_view trim_unicode_white_space(std::string_view text);
// Same length in bytes, equal when A-Z are taken as a-z; other bytes exact.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

}  // namespace vesk
