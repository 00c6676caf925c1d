#include "win32/win32_host_info.h"

#include <windows.h>

#include "win32/win32_error_text.h"

namespace vesk {
namespace {

std::optional<std::wstring> environment_value(const wchar_t* name) {
  SetLastError(ERROR_SUCCESS);
  DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
  if (size == 0) {
    // Zero is also the answer for a value that is set but empty.
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
      return std::nullopt;
    return std::wstring();
  }
  std::wstring value(size, L'\0');
  DWORD length = GetEnvironmentVariableW(name, value.data(), size);
  if (length >= size)
    return std::nullopt;
  value.resize(length);
  return value;
}

}  // namespace

std::optional<std::string> Win32HostInfo::computer_name() const {
  auto value = environment_value(L"COMPUTERNAME");
  if (!value)
    return std::nullopt;
  return strict_utf8_from_wide(*value);
}

std::optional<std::filesystem::path> Win32HostInfo::log_share_root() const {
  auto value = environment_value(L"VESK_LOG_SHARE");
  if (!value || value->empty())
    return std::nullopt;
  return std::filesystem::path(*value);
}

}  // namespace vesk
