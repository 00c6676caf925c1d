// The autostart entry: the program registers itself to start when the user
// logs on, as the value `VeskLumoLumo` whose data is the quoted path of the
// running program file. Serves the commands `get_autostart` and
// `set_autostart`, the set-up step and the tray entry.
//
//   bool on = is_autostart_enabled(os.autostart, kAutostartValueName);
//   Result<void> written = write_autostart_entry(os.autostart, kAutostartValueName,
//                                                AutostartState::Enabled);
//
// Thread rules: main thread; no lock of the program is taken.
#pragma once

#include <string>
#include <string_view>

#include "lib/base/result.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/autostart_store.h"

namespace vesk {

inline constexpr std::string_view kAutostartValueName = "VeskLumoLumo";

enum class AutostartState { Disabled = 1, Enabled };

// The entry's data: the program path between two double-quote characters.
std::string autostart_value_data(std::string_view program_path);

// True when the entry exists, whatever it holds; every error reads as false.
bool is_autostart_enabled(AutostartStore& store, std::string_view value_name);

// Enabled writes the entry with the running program's quoted path; disabled
// deletes it (a missing entry is success).
Result<void> write_autostart_entry(AutostartStore& store, std::string_view value_name,
                                   AutostartState state);

// The page commands. `set_autostart` replies the `enabled` it was given and,
// after a successful write, sets the tray's autostart mark (a failure of that
// is ignored); on a failed write the mark is not touched.
bool get_autostart(AutostartStore& store);
Result<bool> set_autostart(const AppState& state, AutostartStore& store, bool enabled);

}  // namespace vesk
