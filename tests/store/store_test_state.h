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
    state.ghost_mode = make_cell(on);
    state.sleep_mode = make_cell(on);
    state.walk_enabled = make_cell(on);
    state.sound_on = make_cell(on);
    state.hide_guests = make_cell(on);
    ghost = std::make_shared<FakeCheckItem>("toggle_ghost", initial);
    walk = std::make_shared<FakeCheckItem>("toggle_walk", initial);
    sleep = std::make_shared<FakeCheckItem>("toggle_sleep", initial);
    sound = std::make_shared<FakeCheckItem>("toggle_sound", initial);
    hide_guests = std::make_shared<FakeCheckItem>("toggle_hide_guests", initial);
    autostart = std::make_shared<FakeCheckItem>("toggle_autostart", initial);
    state.ghost_item = ghost;
    state.walk_item = walk;
    state.sleep_item = sleep;
    state.sound_item = sound;
    state.hide_guests_item = hide_guests;
    state.autostart_item = autostart;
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
