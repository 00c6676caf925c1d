// A full AppState for the store tests: fresh cells and fake tray check items,
// the store file in a temporary folder.
#pragma once

#include <cctype>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fake_shell.h"
#include "lib/runtime/app_state.h"
#include "temp_folder.h"

namespace vesk::testing {

struct StoreTestState {
  explicit StoreTestState(const std::filesystem::path& store_path,
                          CheckMark initial = CheckMark::Unchecked) {
    bool on = initial == CheckMark::Checked;
    state.store_path = store_path;
    state.switches[Switch::Ghost] = make_cell(on);
    state.switches[Switch::Sleep] = make_cell(on);
    state.switches[Switch::Walk] = make_cell(on);
    state.switches[Switch::Sound] = make_cell(on);
    state.switches[Switch::HideGuests] = make_cell(on);
    state.switches[Switch::Autostart] = make_cell(on);
    ghost = std::make_shared<FakeCheckItem>("toggle_ghost", initial);
    walk = std::make_shared<FakeCheckItem>("toggle_walk", initial);
    sleep = std::make_shared<FakeCheckItem>("toggle_sleep", initial);
    sound = std::make_shared<FakeCheckItem>("toggle_sound", initial);
    hide_guests = std::make_shared<FakeCheckItem>("toggle_hide_guests", initial);
    autostart = std::make_shared<FakeCheckItem>("toggle_autostart", initial);
    state.switch_items[Switch::Ghost] = ghost;
    state.switch_items[Switch::Walk] = walk;
    state.switch_items[Switch::Sleep] = sleep;
    state.switch_items[Switch::Sound] = sound;
    state.switch_items[Switch::HideGuests] = hide_guests;
    state.switch_items[Switch::Autostart] = autostart;
  }

  AppState state;
  std::shared_ptr<FakeCheckItem> ghost, walk, sleep, sound, hide_guests, autostart;
};

// A test name from a table case's `name`: letters and digits kept, the rest '_'.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& case_info) {
  std::string name = case_info.param.name;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  return name;
}

}  // namespace vesk::testing
