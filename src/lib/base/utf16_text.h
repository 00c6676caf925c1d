// UTF-16 to UTF-8 conversion for names the Windows API hands over (monitor
// device names, window class names): unpaired surrogates become U+FFFD.
//
//   std::string name = fixed_utf16_to_utf8(info.szDevice, 32);
//
// Thread rules: pure functions, any thread.
#pragma once

#include <cstddef>
#include <string>

namespace vesk {

std::string utf16_to_utf8(const char16_t* units, std::size_t count);
// The units before the first zero unit, or all `capacity` units when the
// buffer holds no zero.
std::string fixed_utf16_to_utf8(const char16_t* buffer, std::size_t capacity);

}  // namespace vesk
