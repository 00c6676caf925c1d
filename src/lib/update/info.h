// UpdateInfo: what check_app_update tells the page about a newer release —
// the running version, the offered version and its notes — and its JSON form.
//
//   std::string reply = update_info_to_json(info).dump();
//   // {"current_version":"0.1.21","version":"0.2.0","notes":"..."}
//
// Plain record, any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vesk {

struct UpdateInfo {
  std::string current_version;
  std::string version;
  std::string notes;
};

// The members in declared order: current_version, version, notes.
nlohmann::ordered_json update_info_to_json(const UpdateInfo& info);

// The compact JSON text of the reply.
std::string serialize_update_info(const UpdateInfo& info);

}  // namespace vesk
