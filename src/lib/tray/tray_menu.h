// The tray menu: its nine entries (the switches' from lib/runtime/
// tray_switches.h), their creation by the set-up step and the flag switches
// its clicks use (the handler itself is in tray_handler.h).
//
//   auto entries = create_tray_entries(app, flags);        // set-up
//   auto menu = app.create_menu(entries->items);
//   app.create_tray_icon(*menu, draw_tray_icon(),
//       [flags, &os](Shell& a, std::string_view id) { handle_tray_menu_event(a, flags, os, id); });
//
// Thread rules: the set-up step creates the entries on the main thread; a
// switch's click runs there too, the autostart click on the in-order thread
// (os.h), where the entry's file is written. A click holds its flag's lock
// only to flip it, or to read and to store it; the entry is written and the
// event emitted with no lock held.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "lib/runtime/app_state.h"
#include "lib/runtime/os.h"
#include "lib/runtime/shell.h"
#include "lib/runtime/tray_switches.h"

namespace vesk {

enum class TrayEntryKind { Plain = 1, Check };

struct TrayEntrySpec {
  std::string_view id;
  std::string_view label;  // "&&" shows one ampersand
  TrayEntryKind kind;
};

inline constexpr TrayEntrySpec kTrayOpenHubEntry{"open_hub", "Hub && Einstellungen öffnen",
                                                 TrayEntryKind::Plain};
inline constexpr TrayEntrySpec kTrayCheckUpdateEntry{"check_update", "Nach Updates suchen",
                                                     TrayEntryKind::Plain};
inline constexpr TrayEntrySpec kTrayQuitEntry{"quit", "Beenden", TrayEntryKind::Plain};
inline constexpr std::string_view kTrayOpenHub = kTrayOpenHubEntry.id;
inline constexpr std::string_view kTrayCheckUpdate = kTrayCheckUpdateEntry.id;
inline constexpr std::string_view kTrayQuit = kTrayQuitEntry.id;

// The entries in menu order: the hub, the switches in their table's order,
// the update check and the end.
inline constexpr auto kTrayEntries = [] {
  std::array<TrayEntrySpec, kTraySwitches.size() + 3> entries{};
  size_t at = 0;
  entries[at++] = kTrayOpenHubEntry;
  for (const TraySwitch& row : kTraySwitches)
    entries[at++] = {row.tray_id, row.label, TrayEntryKind::Check};
  entries[at++] = kTrayCheckUpdateEntry;
  entries[at++] = kTrayQuitEntry;
  return entries;
}();

inline constexpr std::string_view kConfigUpdatedEvent = "config-updated";
inline constexpr std::string_view kAutostartUpdatedEvent = "autostart-updated";
inline constexpr std::string_view kTriggerUpdateCheckEvent = "trigger-update-check";

// The created entries: all nine in menu order, and the check entry of each
// switch.
struct TrayEntries {
  std::vector<std::shared_ptr<TrayItem>> items;
  PerSwitch<std::shared_ptr<TrayCheckItem>> switch_items;
};

// Creates the nine entries in menu order, all enabled, each check entry
// marked as its switch's flag is (an unusable flag: unmarked); the first
// that cannot be created ends the creation with its error.
Result<TrayEntries> create_tray_entries(Shell& app, const TrayFlags& flags);

// One switch click (main thread): flips the flag, then emits
// `config-updated` with the single key `payload_key`. An unusable flag
// ignores the click.
void toggle_config_flag(Shell& app, Cell<bool>& flag, std::string_view payload_key,
                        FlagSense sense);

// Writes the autostart entry (true) or removes it (false).
using AutostartWriteFn = std::function<Result<void>(bool enabled)>;

// The autostart click (in-order thread): writes the entry for the inverted
// flag; only a successful write stores the flag and emits
// `autostart-updated`. Errors are dropped.
void toggle_autostart_flag(Shell& app, Cell<bool>& flag, const AutostartWriteFn& write);

}  // namespace vesk
