// The Windows installer start: the verified package (an MSI package or an
// executable installer) is written to a temporary file and started through
// ShellExecuteW in the passive install mode (progress shown, no questions).
//
//   WindowsInstallerLauncher launcher;
//   if (auto started = launcher.start_installer(package, "0.2.0"); started) app.exit(0);
//
// Any thread; no state between calls.
#pragma once

#include <string>

#include "lib/update/installer_launcher.h"

namespace vesk {

class WindowsInstallerLauncher : public InstallerLauncher {
 public:
  Result<void> start_installer(const std::vector<uint8_t>& package,
                               std::string_view version) override;
};

// ShellExecuteW with the verb "open" and SW_SHOW; a result of 32 or less
// becomes the error of the installer-start table.
Result<void> shell_execute_installer(const std::wstring& file, const std::wstring& parameters);

// "%SYSTEMROOT%\System32\msiexec.exe", or "msiexec.exe" when SYSTEMROOT is unset.
std::wstring msiexec_path();

// The system's message for a Win32 error code, trailing white space removed.
std::string windows_error_message(int code);

}  // namespace vesk
