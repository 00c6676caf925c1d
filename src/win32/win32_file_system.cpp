#include "win32_file_system.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "win32_error_text.h"

namespace vesk {
namespace {

Error last_os_error() {
  return make_error(os_error_text(GetLastError()));
}

bool is_folder(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::wstring temp_name_for(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  return path.wstring() + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
         std::to_wstring(counter++) + L".tmp";
}

}  // namespace

Result<void> Win32FileSystem::create_folders(const std::filesystem::path& folder) {
  std::filesystem::path current;
  for (const auto& part : folder) {
    current /= part;
    if (current == folder.root_name() || current == folder.root_path())
      continue;
    std::wstring text = current.wstring();
    if (is_folder(text))
      continue;
    if (!CreateDirectoryW(text.c_str(), nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS && is_folder(text))
        continue;
      return make_error(os_error_text(error));
    }
  }
  return success();
}

Result<void> Win32FileSystem::replace_file(const std::filesystem::path& path,
                                           std::string_view bytes) {
  std::wstring temp = temp_name_for(path);
  HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return last_os_error();

  auto fail = [&](DWORD error) {
    CloseHandle(file);
    DeleteFileW(temp.c_str());
    return make_error(os_error_text(error));
  };
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
      return fail(GetLastError());
    bytes.remove_prefix(written);
  }
  if (!FlushFileBuffers(file))
    return fail(GetLastError());
  CloseHandle(file);
  if (!MoveFileExW(temp.c_str(), path.wstring().c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DWORD error = GetLastError();
    DeleteFileW(temp.c_str());
    return make_error(os_error_text(error));
  }
  return success();
}

}  // namespace vesk
