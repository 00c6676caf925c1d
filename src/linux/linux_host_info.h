// HostInfo on Linux: the computer name is COMPUTERNAME when set (so a test or
// a user can name the machine as on Windows), else the host name; the log
// share is the folder named by VESK_LOG_SHARE.
//
//   LinuxHostInfo host;
//   write_diag_log(&app, host, "STARTUP ...");
//
// Thread rules: any thread; reads the environment on every call.
#pragma once

#include "lib/runtime/host_info.h"

namespace vesk {

class LinuxHostInfo : public HostInfo {
 public:
  std::optional<std::string> computer_name() const override;
  std::optional<std::filesystem::path> log_share_root() const override;
};

}  // namespace vesk
