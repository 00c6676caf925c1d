// The six on/off switches of the tray menu, one row each: the menu entry that
// shows it, the pages' configuration key it mirrors, and where its flag
// (`TrayFlags`), its cell and its check entry (`AppState`) are kept. The set-up
// step, the tray menu, its handler and `save_config_store` all work from this
// table; a seventh switch is one more row beside its named fields in
// `TrayFlags` and `AppState` (and its label in the menu's entry list).
//
//   for (const TraySwitch& s : kTraySwitches)
//     (void)(state.*s.item)->set_checked(...);
//   const TraySwitch* clicked = find_tray_switch("toggle_walk");
//
// Thread rules: any thread; constant data.
#pragma once

#include <array>
#include <memory>
#include <string_view>

#include "lib/runtime/app_state.h"

namespace vesk {

inline constexpr std::string_view kTrayToggleGhost = "toggle_ghost";
inline constexpr std::string_view kTrayToggleWalk = "toggle_walk";
inline constexpr std::string_view kTrayToggleSleep = "toggle_sleep";
inline constexpr std::string_view kTrayToggleHideGuests = "toggle_hide_guests";
inline constexpr std::string_view kTrayToggleSound = "toggle_sound";
inline constexpr std::string_view kTrayToggleAutostart = "toggle_autostart";

// Whether the configuration key holds the flag or its negation.
enum class FlagSense { AsIs = 1, Negated };

// What a click changes besides the flag: a setting of the pages (told by
// `config-updated`), or the autostart entry (`autostart-updated`).
enum class SwitchEffect { PageSetting = 1, AutostartEntry };

struct TraySwitch {
  std::string_view tray_id;
  SwitchEffect effect;
  // The key in the pages' configuration and in `config-updated`; empty for
  // the autostart entry, which is no setting of the pages.
  std::string_view config_key;
  FlagSense sense;
  SharedCell<bool> TrayFlags::*flag;
  // The same cell in `AppState`; none for autostart, whose flag lives in
  // `TrayFlags` only.
  SharedCell<bool> AppState::*cell;
  std::shared_ptr<TrayCheckItem> AppState::*item;
};

// In the order of `TrayFlags` and of the menu.
inline constexpr std::array<TraySwitch, 6> kTraySwitches{{
    {kTrayToggleGhost, SwitchEffect::PageSetting, "ghostMode", FlagSense::AsIs,
     &TrayFlags::ghost_mode, &AppState::ghost_mode, &AppState::ghost_item},
    {kTrayToggleWalk, SwitchEffect::PageSetting, "walkEnabled", FlagSense::AsIs,
     &TrayFlags::walk_enabled, &AppState::walk_enabled, &AppState::walk_item},
    {kTrayToggleSleep, SwitchEffect::PageSetting, "sleepMode", FlagSense::AsIs,
     &TrayFlags::sleep_mode, &AppState::sleep_mode, &AppState::sleep_item},
    {kTrayToggleHideGuests, SwitchEffect::PageSetting, "hideGuests", FlagSense::AsIs,
     &TrayFlags::hide_guests, &AppState::hide_guests, &AppState::hide_guests_item},
    {kTrayToggleSound, SwitchEffect::PageSetting, "muted", FlagSense::Negated, &TrayFlags::sound_on,
     &AppState::sound_on, &AppState::sound_item},
    {kTrayToggleAutostart, SwitchEffect::AutostartEntry, "", FlagSense::AsIs, &TrayFlags::autostart,
     nullptr, &AppState::autostart_item},
}};

// The row of a tray entry id; null for entries that are no switch.
constexpr const TraySwitch* find_tray_switch(std::string_view tray_id) {
  for (const TraySwitch& row : kTraySwitches) {
    if (row.tray_id == tray_id)
      return &row;
  }
  return nullptr;
}

}  // namespace vesk
