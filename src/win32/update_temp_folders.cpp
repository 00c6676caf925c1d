#include "win32/update_temp_folders.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <vector>

#include "win32/windows_installer.h"

namespace vesk {
namespace {

std::string last_error_text() {
  auto code = static_cast<int>(GetLastError());
  return windows_error_message(code) + " (os error " + std::to_string(code) + ")";
}

Result<std::wstring> temp_folder(const std::optional<std::filesystem::path>& temp_root) {
  std::wstring folder;
  if (temp_root) {
    folder = temp_root->wstring();
  } else {
    wchar_t temp[MAX_PATH + 1];
    DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH)
      return make_error(last_error_text());
    folder.assign(temp, length);
  }
  while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/'))
    folder.pop_back();
  return folder;
}

struct Entry {
  std::wstring path;
  DWORD attributes = 0;
};

// The entries of `folder` whose names match `pattern`, "." and ".." left out.
std::vector<Entry> entries_of(const std::wstring& folder, const std::wstring& pattern) {
  std::vector<Entry> out;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\" + pattern).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE)
    return out;
  do {
    std::wstring name = found.cFileName;
    if (name != L"." && name != L"..")
      out.push_back({folder + L"\\" + name, found.dwFileAttributes});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return out;
}

bool is_link(const Entry& entry) {
  return (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool is_folder(const Entry& entry) {
  return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool delete_file(const Entry& entry) {
  if (entry.attributes & FILE_ATTRIBUTE_READONLY)
    SetFileAttributesW(entry.path.c_str(), entry.attributes & ~FILE_ATTRIBUTE_READONLY);
  return DeleteFileW(entry.path.c_str()) != 0;
}

bool is_installer(const std::wstring& path) {
  if (path.size() < 4)
    return false;
  std::wstring end = path.substr(path.size() - 4);
  std::transform(end.begin(), end.end(), end.begin(),
                 [](wchar_t c) { return static_cast<wchar_t>(std::towlower(c)); });
  return end == L".exe" || end == L".msi";
}

// Deletes the installers below `folder` (links are not followed); false when
// one of them cannot be deleted, which means it still runs.
bool delete_installers(const std::wstring& folder) {
  for (const Entry& entry : entries_of(folder, L"*")) {
    if (is_link(entry))
      continue;
    if (is_folder(entry)) {
      if (!delete_installers(entry.path))
        return false;
    } else if (is_installer(entry.path) && !delete_file(entry)) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<std::wstring> make_update_folder(const std::optional<std::filesystem::path>& temp_root) {
  auto temp = temp_folder(temp_root);
  if (!temp)
    return make_error(temp.error());
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring dir = *temp + L"\\" + std::wstring(kUpdateFolderPrefix) +
                       std::to_wstring(GetCurrentProcessId()) + L"-" +
                       std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt);
    if (CreateDirectoryW(dir.c_str(), nullptr))
      return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      return make_error(last_error_text());
  }
  return make_error("no temporary folder could be created for the installer");
}

void remove_update_folder(const std::wstring& folder) {
  for (const Entry& entry : entries_of(folder, L"*")) {
    if (is_folder(entry) && !is_link(entry))
      remove_update_folder(entry.path);
    else if (is_folder(entry))
      RemoveDirectoryW(entry.path.c_str());  // the link, not what it points to
    else
      delete_file(entry);
  }
  RemoveDirectoryW(folder.c_str());
}

void remove_update_leftovers(const std::optional<std::filesystem::path>& temp_root) {
  auto temp = temp_folder(temp_root);
  if (!temp)
    return;
  for (const Entry& entry : entries_of(*temp, std::wstring(kUpdateFolderPrefix) + L"*")) {
    std::wstring name = entry.path.substr(temp->size() + 1);
    if (!name.starts_with(kUpdateFolderPrefix) || !is_folder(entry) || is_link(entry))
      continue;
    if (delete_installers(entry.path))
      remove_update_folder(entry.path);
  }
}

}  // namespace vesk
