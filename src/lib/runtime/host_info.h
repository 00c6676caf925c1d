// HostInfo: facts about this computer that the diagnostic log needs, read
// afresh on every call: the computer name and the network folder for the
// per-computer log files (the setting VESK_LOG_SHARE).
//
//   std::string host = host.computer_name().value_or("unknown");
//
// Thread rules: any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vesk {

class HostInfo {
 public:
  virtual ~HostInfo() = default;

  // The computer name as UTF-8 (may be empty); none when it cannot be told.
  virtual std::optional<std::string> computer_name() const = 0;
  // The folder that holds `Vesk_Lumo_Lumo/logs`; none when not configured.
  virtual std::optional<std::filesystem::path> log_share_root() const = 0;
};

}  // namespace vesk
