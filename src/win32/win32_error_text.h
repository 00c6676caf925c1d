// Error texts of Windows API failures, in the program's two forms:
//   "<message> (os error <code>)"   for file operations and the program path,
//   "<message> (0x8007XXXX)"        for the registry and the credential manager,
// the message from FormatMessageW with trailing white space removed; an
// HRESULT the system has no message for is written alone ("0x8007XXXX").
//
//   return make_error(hresult_error_text(hresult_from_win32(GetLastError())));
//
// Thread rules: any thread. Also holds the UTF-8 <-> UTF-16 conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// HRESULT_FROM_WIN32: facility Win32 with the failure bit; 0 and "negative"
// codes unchanged.
int32_t hresult_from_win32(uint32_t code);

// The system's message for `id`, trailing tabs, line breaks and blanks
// removed; none when the system has none.
std::optional<std::string> system_message(uint32_t id);

// "0x" and eight upper-case hexadecimal digits.
std::string hresult_hex(int32_t hresult);

std::string hresult_error_text(int32_t hresult);
std::string os_error_text(uint32_t code);

std::string utf8_from_wide(std::wstring_view text);
std::wstring wide_from_utf8(std::string_view text);
// None when `text` is not valid UTF-16 (an unpaired surrogate).
std::optional<std::string> strict_utf8_from_wide(std::wstring_view text);

}  // namespace vesk
