#include "win32/win32_autostart_store.h"

#include <windows.h>

#include <string>

#include "win32/win32_error_text.h"

namespace vesk {
namespace {

std::string registry_error_text(LSTATUS status) {
  return hresult_error_text(hresult_from_win32(static_cast<uint32_t>(status)));
}

// Opens (creating when missing) the Run key for writing.
Result<HKEY> open_run_key_for_write() {
  HKEY key = nullptr;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr,
                                   REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key, nullptr);
  if (status != ERROR_SUCCESS)
    return make_error(registry_error_text(status));
  return key;
}

}  // namespace

bool Win32AutostartStore::has_value(std::string_view name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  std::wstring value_name = wide_from_utf8(name);
  LSTATUS status = RegQueryValueExW(key, value_name.c_str(), nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

Result<void> Win32AutostartStore::set_value(std::string_view name, std::string_view data) {
  auto key = open_run_key_for_write();
  if (!key)
    return make_error(key.error());
  std::wstring value_name = wide_from_utf8(name);
  std::wstring wide_data = wide_from_utf8(data);
  auto size_bytes = static_cast<DWORD>((wide_data.size() + 1) * sizeof(wchar_t));
  LSTATUS status = RegSetValueExW(*key, value_name.c_str(), 0, REG_SZ,
                                  reinterpret_cast<const BYTE*>(wide_data.c_str()), size_bytes);
  RegCloseKey(*key);
  if (status != ERROR_SUCCESS)
    return make_error(registry_error_text(status));
  return success();
}

Result<void> Win32AutostartStore::delete_value(std::string_view name) {
  auto key = open_run_key_for_write();
  if (!key)
    return make_error(key.error());
  std::wstring value_name = wide_from_utf8(name);
  (void)RegDeleteValueW(*key, value_name.c_str());
  RegCloseKey(*key);
  return success();
}

Result<std::string> Win32AutostartStore::program_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0)
      return make_error(os_error_text(GetLastError()));
    if (length < buffer.size())
      return utf8_from_wide(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace vesk
