// HostInfo on Windows: the computer name is the environment value
// COMPUTERNAME (valid Unicode only); the log share is the folder named by
// VESK_LOG_SHARE.
//
//   Win32HostInfo host;
//   write_diag_log(&app, host, "STARTUP ...");
//
// Thread rules: any thread; reads the environment on every call.
#pragma once

#include "lib/runtime/host_info.h"

namespace vesk {

class Win32HostInfo : public HostInfo {
 public:
  std::optional<std::string> computer_name() const override;
  std::optional<std::filesystem::path> log_share_root() const override;
};

}  // namespace vesk
