// InstallerLauncher: starts a downloaded, signature-verified installer
// package. Implemented per platform (a detached executable on Linux,
// ShellExecuteW on Windows); tests pass their own.
//
//   Result<void> started = launcher.start_installer(package, release.version);
//   if (started) app.exit(0);
//
// Called from update tasks, off the main thread; implementations keep no state
// between calls.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "lib/base/result.h"

namespace vesk {

class InstallerLauncher {
 public:
  virtual ~InstallerLauncher() = default;
  // Writes the package out and starts it. Only verified packages reach here.
  virtual Result<void> start_installer(const std::vector<uint8_t>& package,
                                       std::string_view version) = 0;
};

}  // namespace vesk
