// The Windows installer start: the verified package (an MSI package or an
// executable installer, or a zip archive holding exactly one of them) is
// written to a private temporary folder and started through ShellExecuteW in
// the passive install mode (progress shown, no questions). When the package
// is refused or its installer does not start, the folder is removed again;
// the folder of a started installer stays for it and is swept away at a
// later start (update_temp_folders.h).
//
//   WindowsInstallerLauncher launcher;
//   if (auto started = launcher.start_installer(package, "0.2.0"); started) app.exit(0);
//
// Any thread; no state between calls.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "lib/update/installer_launcher.h"
#include "lib/update/limits.h"

namespace vesk {

class WindowsInstallerLauncher : public InstallerLauncher {
 public:
  // `max_expanded_bytes`: the most a zip-wrapped package may unpack to.
  // `temp_root`: where the private folder is made; the user's temporary
  // folder when none.
  explicit WindowsInstallerLauncher(size_t max_expanded_bytes = kPackageLimits.max_body_bytes,
                                    std::optional<std::filesystem::path> temp_root = std::nullopt)
      : m_max_expanded_bytes(max_expanded_bytes), m_temp_root(std::move(temp_root)) {}

  Result<void> start_installer(const std::vector<uint8_t>& package,
                               std::string_view version) override;

 private:
  Result<void> start_in(const std::wstring& dir, const std::vector<uint8_t>& package,
                        std::string_view version);

  size_t m_max_expanded_bytes;
  std::optional<std::filesystem::path> m_temp_root;
};

// ShellExecuteW with the verb "open" and SW_SHOW; a result of 32 or less
// becomes the error of the installer-start table.
Result<void> shell_execute_installer(const std::wstring& file, const std::wstring& parameters);

// "%SYSTEMROOT%\System32\msiexec.exe", or "msiexec.exe" when SYSTEMROOT is unset.
std::wstring msiexec_path();

// The system's message for a Win32 error code, trailing white space removed.
std::string windows_error_message(int code);

}  // namespace vesk
