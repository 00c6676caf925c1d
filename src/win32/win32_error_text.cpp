#include "win32/win32_error_text.h"

#include <windows.h>

#include <cstdio>

#include "lib/base/utf16_text.h"

namespace vesk {

int32_t hresult_from_win32(uint32_t code) {
  auto as_signed = static_cast<int32_t>(code);
  if (as_signed <= 0)
    return as_signed;
  return static_cast<int32_t>((code & 0x0000FFFFu) | 0x80070000u);
}

std::optional<std::string> system_message(uint32_t id) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, id, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr)
    return std::nullopt;
  std::wstring text(buffer, length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t' || text.back() == L'\n' ||
                           text.back() == L'\v' || text.back() == L'\f' || text.back() == L'\r'))
    text.pop_back();
  return utf8_from_wide(text);
}

std::string hresult_hex(int32_t hresult) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "0x%08X", static_cast<unsigned>(hresult));
  return digits;
}

std::string hresult_error_text(int32_t hresult) {
  auto message = system_message(static_cast<uint32_t>(hresult));
  if (!message)
    return hresult_hex(hresult);
  return *message + " (" + hresult_hex(hresult) + ")";
}

std::string os_error_text(uint32_t code) {
  auto message = system_message(code).value_or("Unbekannter Fehler");
  return message + " (os error " + std::to_string(code) + ")";
}

std::string utf8_from_wide(std::wstring_view text) {
  // wchar_t holds UTF-16 on Windows: the core's conversion, which writes
  // U+FFFD for an unpaired surrogate as WideCharToMultiByte does.
  return utf16_to_utf8(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

std::optional<std::string> strict_utf8_from_wide(std::wstring_view text) {
  if (text.empty())
    return std::string();
  int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                 static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return std::nullopt;
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                      out.data(), size, nullptr, nullptr);
  return out;
}

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty())
    return {};
  int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

}  // namespace vesk
