/*
 * Turns an update record into JSON with its members in declared order, and into the compact text
 * of that JSON.
 */
#include "lib/update/info.h"

namespace vesk {

nlohmann::ordered_json update_info_to_json(const UpdateInfo& info) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["current_version"] = info.current_version;
  out["version"] = info.version;
  out["notes"] = info.notes;
  return out;
}

std::string serialize_update_info(const UpdateInfo& info) {
  // Indent -1 gives a single line, non-ASCII stays unescaped, and invalid UTF-8 in a field is
  // replaced with U+FFFD instead of throwing.
  return update_info_to_json(info).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace vesk
