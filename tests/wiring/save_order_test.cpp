// The five switches that a page's save and the user's direct actions (the
// tray, set_ghost_mode) both set: a save whose file work waits behind the
// commands before it (a slow keyring) must not put back a value the user has
// changed since.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fake_os.h"
#include "fake_shell.h"
#include "lib/commands/command_dispatch.h"
#include "lib/tray/tray_handler.h"
#include "temp_folder.h"

namespace vesk {
namespace {

using nlohmann::json;
using testing::FakeCheckItem;
using testing::FakeShell;

struct SwitchCase {
  const char* name;
  const char* key;      // in the page's configuration
  const char* tray_id;  // the tray entry that flips it
  bool stored_when_on;  // the configuration's value when the switch is on
};

void PrintTo(const SwitchCase& c, std::ostream* out) {
  *out << c.name;
}

// A state with the five switches, their tray entries and the tray's flags
// over the same cells, and a file thread that is busy: every job waits until
// the test runs it.
struct SaveOrderParts {
  testing::TempFolder folder;
  FakeShell shell;
  testing::FakeOsParts parts;
  Os os = parts.os();
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  std::map<std::string, std::shared_ptr<FakeCheckItem>> items;
  TrayFlags flags;
  std::vector<Result<nlohmann::ordered_json>> replies;

  SaveOrderParts() {
    state->store_path = folder.path() / "run_store.json";
    for (const TraySwitch& row : kTraySwitches) {
      if (row.effect != SwitchEffect::PageSetting)
        continue;
      std::string id(row.tray_id);
      state->switches[row.which] = make_cell(false);
      items[id] = std::make_shared<FakeCheckItem>(id, CheckMark::Unchecked);
      state->switch_items[row.which] = items[id];
    }
    shell.manage_state(state);
    flags = state->switches;
    flags[Switch::Autostart] = make_cell(false);
    parts.hold_in_order = true;
  }

  void invoke(std::string name, json args) {
    InvokeCall call{std::move(name), std::move(args), "main",
                    [this](Result<nlohmann::ordered_json> reply) { replies.push_back(reply); }};
    ASSERT_TRUE(handle_invoke(shell, call, os));
  }
  // A click on a check entry: the menu flips the mark, then the handler runs.
  void click(const std::string& id) {
    auto& item = *items[id];
    (void)item.set_checked(item.checked() == CheckMark::Checked ? CheckMark::Unchecked
                                                                : CheckMark::Checked);
    handle_tray_menu_event(shell, flags, os, id);
  }
  bool cell_of(const std::string& id) const {
    const TraySwitch* row = find_tray_switch(id);
    EXPECT_NE(row, nullptr) << id;
    return row && state->switches[row->which]->get().value();
  }
  bool mark_of(const std::string& id) { return items[id]->checked() == CheckMark::Checked; }
};

struct SaveOrder : ::testing::Test, SaveOrderParts {};
struct SaveOrderSwitches : ::testing::TestWithParam<SwitchCase>, SaveOrderParts {};

TEST_P(SaveOrderSwitches, a_tray_click_after_a_waiting_save_is_what_stays) {
  const auto& c = GetParam();
  // The page saves the switch on, then the user turns it off in the tray.
  invoke("save_config_store", json{{"configJson", json{{c.key, c.stored_when_on}}.dump()}});
  EXPECT_TRUE(cell_of(c.tray_id)) << "the save's switch takes effect at once";
  click(c.tray_id);
  parts.run_in_order_jobs();

  ASSERT_EQ(replies.size(), 1u);
  EXPECT_TRUE(replies[0].ok()) << replies[0].error();
  EXPECT_FALSE(cell_of(c.tray_id));
  EXPECT_FALSE(mark_of(c.tray_id));
}

INSTANTIATE_TEST_SUITE_P(
    Switches, SaveOrderSwitches,
    ::testing::Values(SwitchCase{"ghost", "ghostMode", "toggle_ghost", true},
                      SwitchCase{"walk", "walkEnabled", "toggle_walk", true},
                      SwitchCase{"sleep", "sleepMode", "toggle_sleep", true},
                      SwitchCase{"hide_guests", "hideGuests", "toggle_hide_guests", true},
                      SwitchCase{"sound", "muted", "toggle_sound", false}),
    [](const ::testing::TestParamInfo<SwitchCase>& param_info) { return param_info.param.name; });

TEST_F(SaveOrder, ghost_mode_set_by_the_overlay_after_a_waiting_save_is_what_stays) {
  invoke("save_config_store", json{{"configJson", R"({"ghostMode":false})"}});
  invoke("set_ghost_mode", json{{"enabled", true}});
  parts.run_in_order_jobs();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_TRUE(cell_of("toggle_ghost"));
  EXPECT_TRUE(mark_of("toggle_ghost"));
}

TEST_F(SaveOrder, a_refused_configuration_changes_no_switch_and_leaves_no_file_work) {
  invoke("save_config_store", json{{"configJson", R"({"ghostMode":true,)"}});
  ASSERT_EQ(replies.size(), 1u) << "answered at once";
  EXPECT_FALSE(replies[0].ok());
  EXPECT_TRUE(parts.in_order_jobs.empty());
  EXPECT_FALSE(cell_of("toggle_ghost"));
}

}  // namespace
}  // namespace vesk
