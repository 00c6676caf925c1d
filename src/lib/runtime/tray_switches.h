// The program's on/off switches, one row each: the tray menu entry that
// shows it (id and label), the pages' configuration key it mirrors and that
// key's default, and whether the key holds the switch or its negation. This
// table is the one list of the switches: the start-up configuration, the
// cells and check entries (`PerSwitch`, one slot per row), the tray menu, its
// handler and `save_config_store` all work from it, and the pages' own table
// (pages/src/shared/switches.ts) is checked against it. A new switch is one
// more `Switch` and one more row.
//
//   for (const TraySwitch& s : kTraySwitches)
//     (void)state.switch_items[s.which]->set_checked(...);
//   const TraySwitch* clicked = find_tray_switch("toggle_walk");
//
// Thread rules: any thread; constant data.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace vesk {

// In the order of the rows (and of the menu).
enum class Switch { Ghost = 1, Walk, Sleep, HideGuests, Sound, Autostart };

// Whether the configuration key holds the switch or its negation.
enum class FlagSense { AsIs = 1, Negated };

// What a click changes besides the flag: a setting of the pages (told by
// `config-updated`), or the autostart entry (`autostart-updated`).
enum class SwitchEffect { PageSetting = 1, AutostartEntry };

struct TraySwitch {
  Switch which;
  std::string_view tray_id;
  std::string_view label;  // in the tray menu
  SwitchEffect effect;
  // The key in the pages' configuration and in `config-updated`, and its
  // value when the configuration lacks it; empty and false for the
  // autostart entry, which is no setting of the pages.
  std::string_view config_key;
  FlagSense sense;
  bool config_default;
};

// The autostart entry says what it does on each system: a registry value on
// Windows, an XDG autostart entry (started at log-in) elsewhere.
#ifdef _WIN32
inline constexpr std::string_view kTrayAutostartLabel = "Mit Windows starten";
#else
inline constexpr std::string_view kTrayAutostartLabel = "Beim Anmelden starten";
#endif

inline constexpr std::array<TraySwitch, 6> kTraySwitches{{
    {Switch::Ghost, "toggle_ghost", "Ghost-Modus (durchklickbar + transparent)",
     SwitchEffect::PageSetting, "ghostMode", FlagSense::AsIs, false},
    {Switch::Walk, "toggle_walk", "Taskleiste wandern", SwitchEffect::PageSetting, "walkEnabled",
     FlagSense::AsIs, false},
    {Switch::Sleep, "toggle_sleep", "Schlafmodus", SwitchEffect::PageSetting, "sleepMode",
     FlagSense::AsIs, false},
    {Switch::HideGuests, "toggle_hide_guests", "Gäste ausblenden", SwitchEffect::PageSetting,
     "hideGuests", FlagSense::AsIs, false},
    {Switch::Sound, "toggle_sound", "Sound aktiv", SwitchEffect::PageSetting, "muted",
     FlagSense::Negated, true},
    {Switch::Autostart, "toggle_autostart", kTrayAutostartLabel, SwitchEffect::AutostartEntry, "",
     FlagSense::AsIs, false},
}};

constexpr std::size_t switch_index(Switch which) {
  return static_cast<std::size_t>(which) - 1;
}

constexpr bool rows_follow_the_switches() {
  for (std::size_t i = 0; i < kTraySwitches.size(); ++i) {
    if (switch_index(kTraySwitches[i].which) != i)
      return false;
  }
  return true;
}
static_assert(rows_follow_the_switches(), "one row per Switch, in its order");

// The row of a tray entry id; null for entries that are no switch.
constexpr const TraySwitch* find_tray_switch(std::string_view tray_id) {
  for (const TraySwitch& row : kTraySwitches) {
    if (row.tray_id == tray_id)
      return &row;
  }
  return nullptr;
}

// Whether the switch is on for its key's value: sound is on when `muted` is
// false.
constexpr bool switch_on_for(const TraySwitch& row, bool config_value) {
  return config_value != (row.sense == FlagSense::Negated);
}

// One of a kind per switch, in the order of the rows:
//   PerSwitch<bool> on;  on[Switch::Sound] = true;
template <class T>
struct PerSwitch {
  std::array<T, kTraySwitches.size()> slots{};

  constexpr T& operator[](Switch which) { return slots[switch_index(which)]; }
  constexpr const T& operator[](Switch which) const { return slots[switch_index(which)]; }
  bool operator==(const PerSwitch&) const = default;
};

// Each switch's state when the configuration holds none of the keys; the
// autostart entry is no part of it and reads off.
constexpr PerSwitch<bool> default_switch_states() {
  PerSwitch<bool> on;
  for (const TraySwitch& row : kTraySwitches)
    on[row.which] = switch_on_for(row, row.config_default);
  return on;
}

}  // namespace vesk
