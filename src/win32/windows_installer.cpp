#include "win32/windows_installer.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <optional>

#include "lib/update/errors.h"
#include "win32/update_temp_folders.h"
#include "win32/win32_error_text.h"
#include "win32/zip_archive.h"

namespace vesk {
namespace {

enum class PackageKind { Exe = 1, Msi, Zip, Unknown };

PackageKind package_kind(const std::vector<uint8_t>& package) {
  static constexpr uint8_t kMsi[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (package.size() >= 2 && package[0] == 'M' && package[1] == 'Z')
    return PackageKind::Exe;
  if (package.size() >= sizeof kMsi && std::memcmp(package.data(), kMsi, sizeof kMsi) == 0)
    return PackageKind::Msi;
  if (package.size() >= 4 && std::memcmp(package.data(), "PK\x03\x04", 4) == 0)
    return PackageKind::Zip;
  return PackageKind::Unknown;
}

std::string last_error_text() {
  auto code = static_cast<int>(GetLastError());
  return windows_error_message(code) + " (os error " + std::to_string(code) + ")";
}

std::wstring safe_file_part(std::string_view version) {
  std::wstring out;
  for (char c : version) {
    bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                 c == '.' || c == '-';
    out.push_back(plain ? static_cast<wchar_t>(c) : L'_');
  }
  return out;
}

Result<void> write_file(const std::wstring& path, const std::vector<uint8_t>& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return make_error(last_error_text());
  size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr)) {
      std::string error = last_error_text();
      CloseHandle(file);
      return make_error(error);
    }
    done += written;
  }
  CloseHandle(file);
  return success();
}

}  // namespace

std::string windows_error_message(int code) {
  wchar_t* buffer = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
  if (buffer)
    LocalFree(buffer);
  while (!text.empty() && iswspace(text.back()))
    text.pop_back();
  return utf8_from_wide(text);
}

std::wstring msiexec_path() {
  wchar_t root[MAX_PATH + 1];
  DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", root, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH)
    return L"msiexec.exe";
  return std::wstring(root) + L"\\System32\\msiexec.exe";
}

Result<void> shell_execute_installer(const std::wstring& file, const std::wstring& parameters) {
  HINSTANCE result =
      ShellExecuteW(nullptr, L"open", file.c_str(),
                    parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOW);
  auto code = reinterpret_cast<intptr_t>(result);
  if (code > 32)
    return success();
  return make_error(shell_execute_error_text(code, windows_error_message));
}

namespace {

bool ends_with_any_case(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size())
    return false;
  return std::equal(suffix.begin(), suffix.end(), name.end() - suffix.size(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// Writes every file of the archive below `dir` and names the one installer
// among them.
Result<std::wstring> unpack_installer(const std::vector<uint8_t>& package, const std::wstring& dir,
                                      size_t max_expanded_bytes) {
  auto files = read_zip_archive(package, max_expanded_bytes);
  if (!files)
    return make_error(files.error());
  std::optional<std::wstring> installer;
  for (const ZipFile& entry : *files) {
    std::wstring path = dir;
    std::string_view rest = entry.name;
    // Folders on the way are made first; names were checked to stay inside.
    for (size_t slash = rest.find_first_of("/\\"); slash != std::string_view::npos;
         slash = rest.find_first_of("/\\")) {
      path += L"\\" + wide_from_utf8(rest.substr(0, slash));
      if (!CreateDirectoryW(path.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        return make_error(last_error_text());
      rest.remove_prefix(slash + 1);
    }
    path += L"\\" + wide_from_utf8(rest);
    if (auto written = write_file(path, entry.bytes); !written)
      return make_error(written.error());
    if (ends_with_any_case(entry.name, ".exe") || ends_with_any_case(entry.name, ".msi")) {
      if (installer)
        return make_error("the zip archive holds more than one installer");
      installer = path;
    }
  }
  if (!installer)
    return make_error("the zip archive holds no installer");
  return *installer;
}

Result<void> start_file(const std::wstring& file, PackageKind kind) {
  if (kind == PackageKind::Msi)
    return shell_execute_installer(msiexec_path(), L"/i \"" + file + L"\" /passive");
  return shell_execute_installer(file, L"/P");
}

}  // namespace

Result<void> WindowsInstallerLauncher::start_installer(const std::vector<uint8_t>& package,
                                                       std::string_view version) {
  if (package_kind(package) == PackageKind::Unknown)
    return make_error("the package is neither an MSI package nor an executable installer");
  auto dir = make_update_folder(m_temp_root);
  if (!dir)
    return make_error(dir.error());
  auto started = start_in(*dir, package, version);
  if (!started)
    remove_update_folder(*dir);  // nothing runs from it
  return started;
}

Result<void> WindowsInstallerLauncher::start_in(const std::wstring& dir,
                                                const std::vector<uint8_t>& package,
                                                std::string_view version) {
  PackageKind kind = package_kind(package);
  if (kind == PackageKind::Zip) {
    auto unpacked = unpack_installer(package, dir, m_max_expanded_bytes);
    if (!unpacked)
      return make_error(unpacked.error());
    std::vector<uint8_t> head(8);
    {
      std::ifstream in(std::filesystem::path(*unpacked), std::ios::binary);
      in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
      head.resize(static_cast<size_t>(in.gcount()));
    }
    PackageKind inner = package_kind(head);
    if (inner != PackageKind::Exe && inner != PackageKind::Msi)
      return make_error(
          "the installer in the zip archive is neither an MSI package nor an "
          "executable installer");
    return start_file(*unpacked, inner);
  }
  std::wstring file = dir + L"\\vesk-lumo-lumo-" + safe_file_part(version) +
                      (kind == PackageKind::Msi ? L"-installer.msi" : L"-installer.exe");
  if (auto written = write_file(file, package); !written)
    return written;
  return start_file(file, kind);
}

}  // namespace vesk
