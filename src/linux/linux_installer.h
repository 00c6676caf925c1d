// The Linux installer start: the verified package is an executable installer,
// written to a private temporary folder (mode 0700) and started detached in
// its own session; it outlives the program, which ends right after.
//
//   LinuxInstallerLauncher launcher;
//   if (auto started = launcher.start_installer(package, "0.2.0"); started) app.exit(0);
//
// Any thread; no state between calls.
#pragma once

#include <filesystem>
#include <optional>

#include "lib/update/installer_launcher.h"

namespace vesk {

class LinuxInstallerLauncher : public InstallerLauncher {
 public:
  // `temp_root`: where the private folder is made; the system's temporary
  // folder ($TMPDIR or /tmp) when none.
  explicit LinuxInstallerLauncher(std::optional<std::filesystem::path> temp_root = std::nullopt)
      : m_temp_root(std::move(temp_root)) {}

  Result<void> start_installer(const std::vector<uint8_t>& package,
                               std::string_view version) override;

 private:
  std::optional<std::filesystem::path> m_temp_root;
};

}  // namespace vesk
