#include "win32/win32_app_data.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "win32/win32_error_text.h"

namespace vesk {

std::optional<std::filesystem::path> roaming_app_data_dir(std::string_view identifier) {
  PWSTR folder = nullptr;
  HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &folder);
  if (FAILED(result) || folder == nullptr) {
    if (folder != nullptr)
      CoTaskMemFree(folder);
    return std::nullopt;
  }
  std::filesystem::path base(folder);
  CoTaskMemFree(folder);
  return base / wide_from_utf8(identifier);
}

}  // namespace vesk
