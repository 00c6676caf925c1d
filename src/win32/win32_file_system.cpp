#include "win32/win32_file_system.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "win32/win32_error_text.h"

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

// "<name>." + digits + "." + digits + ".tmp": what temp_name_for makes.
bool is_temp_name_for(const std::wstring& name, const std::wstring& file_name) {
  const std::wstring prefix = file_name + L".";
  const std::wstring suffix = L".tmp";
  if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  std::wstring middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  size_t dot = middle.find(L'.');
  auto all_digits = [](const std::wstring& s) {
    return !s.empty() && s.find_first_not_of(L"0123456789") == std::wstring::npos;
  };
  return dot != std::wstring::npos && all_digits(middle.substr(0, dot)) &&
         all_digits(middle.substr(dot + 1));
}

// A symbolic link or junction at `path`: its target's owner is not looked
// at here, so nothing is read or written through it.
bool is_link(const std::filesystem::path& path) {
  DWORD attributes = GetFileAttributesW(path.wstring().c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

FileRead Win32FileSystem::read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
  if (is_link(path))
    return {FileReadStatus::Unreadable, {}, std::string(kLinkNotToOwnFile)};
  HANDLE file = CreateFileW(path.wstring().c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      return {FileReadStatus::Missing, {}, {}};
    return {FileReadStatus::Unreadable, {}, os_error_text(error)};
  }
  auto unreadable = [file](std::string error) {
    CloseHandle(file);
    return FileRead{FileReadStatus::Unreadable, {}, std::move(error)};
  };
  if (GetFileType(file) != FILE_TYPE_DISK)
    return unreadable("not a regular file");
  auto too_large = [file, max_bytes] {
    CloseHandle(file);
    return FileRead{FileReadStatus::TooLarge, {}, too_large_error(max_bytes)};
  };
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size))
    return unreadable(os_error_text(GetLastError()));
  if (static_cast<uint64_t>(size.QuadPart) > max_bytes)
    return too_large();
  FileRead out{FileReadStatus::Read, {}, {}};
  char buffer[64 * 1024];
  while (true) {
    // One byte past the bound tells a file that has grown since.
    const uint64_t room = max_bytes - out.bytes.size();
    const DWORD wanted = room < sizeof(buffer) ? static_cast<DWORD>(room + 1) : sizeof(buffer);
    DWORD got = 0;
    if (!ReadFile(file, buffer, wanted, &got, nullptr))
      return unreadable(os_error_text(GetLastError()));
    if (got == 0)
      break;
    out.bytes.append(buffer, got);
    if (out.bytes.size() > max_bytes)
      return too_large();
  }
  CloseHandle(file);
  return out;
}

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
  if (is_link(path))
    return make_error(std::string(kLinkNotToOwnFile));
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

void Win32FileSystem::remove_stale_temp_files(const std::filesystem::path& path) {
  if (is_link(path))
    return;
  const std::wstring file_name = path.filename().wstring();
  for (const auto& entry : entries_in(path.parent_path())) {
    if (is_temp_name_for(entry.filename().wstring(), file_name))
      DeleteFileW(entry.wstring().c_str());
  }
}

}  // namespace vesk
