// The tray menu handler over the entries set-up creates, with a fake shell
// and a fake autostart store.
#include <gtest/gtest.h>

#include "fake_os.h"
#include "fake_shell.h"
#include "lib/store/autostart.h"
#include "lib/tray/tray_handler.h"
#include "lib/tray/tray_menu.h"

namespace vesk {
namespace {

using nlohmann::json;
using testing::FakeShell;

struct TrayHandlerFixture : ::testing::Test {
  FakeShell shell;
  testing::FakeOsParts parts;
  Os os = parts.os();
  TrayFlags flags{make_cell(false), make_cell(false), make_cell(false),
                  make_cell(false), make_cell(false), make_cell(false)};

  void click(std::string_view id) { handle_tray_menu_event(shell, flags, os, id); }
};

struct SwitchCase {
  const char* id;
  const char* key;
  bool sent_on_first_click;
};

class TraySwitches : public TrayHandlerFixture, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(TraySwitches, each_switch_flips_its_own_flag_and_sends_its_key) {
  const auto& c = GetParam();
  click(c.id);
  auto events = shell.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "config-updated");
  EXPECT_EQ(events[0].payload, (json{{c.key, c.sent_on_first_click}}));
  int flipped = 0;
  for (const auto& flag : flags.slots)
    flipped += flag->get().value() ? 1 : 0;
  EXPECT_EQ(flipped, 1);
}

INSTANTIATE_TEST_SUITE_P(Entries, TraySwitches,
                         ::testing::Values(SwitchCase{"toggle_ghost", "ghostMode", true},
                                           SwitchCase{"toggle_walk", "walkEnabled", true},
                                           SwitchCase{"toggle_sleep", "sleepMode", true},
                                           SwitchCase{"toggle_hide_guests", "hideGuests", true},
                                           SwitchCase{"toggle_sound", "muted", false}));

TEST_F(TrayHandlerFixture, quit_asks_the_shell_to_end_with_code_zero) {
  click("quit");
  EXPECT_EQ(shell.exit_code, 0);
  EXPECT_TRUE(shell.emitted().empty());
}

TEST_F(TrayHandlerFixture, open_hub_shows_and_focuses_the_hub) {
  click("open_hub");
  EXPECT_TRUE(shell.windows["hub"].visible);
  EXPECT_TRUE(shell.windows["hub"].focused);
  EXPECT_TRUE(shell.emitted().empty());
}

TEST_F(TrayHandlerFixture, check_update_opens_the_hub_and_asks_it_to_check) {
  click("check_update");
  EXPECT_TRUE(shell.windows["hub"].visible);
  EXPECT_TRUE(shell.windows["hub"].focused);
  auto events = shell.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "trigger-update-check");
  EXPECT_TRUE(events[0].payload.is_null());
}

TEST_F(TrayHandlerFixture, check_update_without_a_hub_still_emits) {
  shell.windows.erase("hub");
  click("check_update");
  EXPECT_EQ(shell.emitted().size(), 1u);
}

TEST_F(TrayHandlerFixture, autostart_registered_at_start_is_unregistered_by_a_click) {
  parts.autostart.values["VeskLumoLumo"] = "\"/opt/vesk/vesk-lumo-lumo\"";
  flags[Switch::Autostart]->set(true);
  click("toggle_autostart");
  EXPECT_FALSE(parts.autostart.has_value("VeskLumoLumo"));
  EXPECT_EQ(flags[Switch::Autostart]->get(), false);
  EXPECT_EQ(shell.emitted().at(0).payload, (json{{"enabled", false}}));
  click("toggle_autostart");
  EXPECT_EQ(parts.autostart.values["VeskLumoLumo"], "\"" + *parts.autostart.path + "\"");
  EXPECT_EQ(shell.emitted().at(1).name, "autostart-updated");
  EXPECT_EQ(shell.emitted().at(1).payload, (json{{"enabled", true}}));
}

TEST_F(TrayHandlerFixture, autostart_entry_is_written_on_the_in_order_thread) {
  parts.hold_in_order = true;
  click("toggle_autostart");
  EXPECT_FALSE(parts.autostart.has_value("VeskLumoLumo"));
  EXPECT_TRUE(shell.emitted().empty());
  parts.run_in_order_jobs();
  EXPECT_TRUE(parts.autostart.has_value("VeskLumoLumo"));
  EXPECT_EQ(flags[Switch::Autostart]->get(), true);
  EXPECT_EQ(shell.emitted().at(0).name, "autostart-updated");
}

TEST_F(TrayHandlerFixture, autostart_write_failure_changes_nothing_and_tells_nobody) {
  parts.autostart.set_error = "Zugriff verweigert (0x80070005)";
  click("toggle_autostart");
  EXPECT_EQ(flags[Switch::Autostart]->get(), false);
  EXPECT_TRUE(shell.emitted().empty());
}

TEST_F(TrayHandlerFixture, the_handler_never_sets_a_mark_and_unknown_ids_do_nothing) {
  auto entries = create_tray_entries(shell, {});
  ASSERT_TRUE(entries);
  for (const char* id :
       {"toggle_ghost", "toggle_sound", "toggle_autostart", "Quit", "quit ", "", "open_hub2"})
    click(id);
  for (const auto& [id, item] : shell.check_items)
    EXPECT_EQ(item->checked(), CheckMark::Unchecked) << id;
  EXPECT_FALSE(shell.exit_code);
  EXPECT_FALSE(shell.windows["hub"].visible);
}

}  // namespace
}  // namespace vesk
