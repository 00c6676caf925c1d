#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <string>

#include "fake_shell.h"
#include "lib/tray/tray_menu.h"

namespace vesk {
namespace {

using nlohmann::json;
using testing::FakeShell;

TEST(TrayEntries, nine_entries_in_menu_order_with_their_labels_and_start_marks) {
  FakeShell shell;
  TrayFlags flags{.ghost_mode = make_cell(true),
                  .walk_enabled = make_cell(false),
                  .sleep_mode = make_cell(true),
                  .hide_guests = make_cell(false),
                  .sound_on = make_cell(false),
                  .autostart = make_cell(true)};
  auto entries = create_tray_entries(shell, flags);
  ASSERT_TRUE(entries) << entries.error();
  std::vector<std::string> ids;
  for (const auto& item : entries->items)
    ids.push_back(item->id());
  EXPECT_EQ(ids, (std::vector<std::string>{"open_hub", "toggle_ghost", "toggle_walk",
                                           "toggle_sleep", "toggle_hide_guests", "toggle_sound",
                                           "toggle_autostart", "check_update", "quit"}));
  EXPECT_EQ(shell.item_labels["open_hub"], "Hub && Einstellungen öffnen");
  EXPECT_EQ(shell.item_labels["toggle_ghost"], "Ghost-Modus (durchklickbar + transparent)");
  EXPECT_EQ(shell.item_labels["toggle_hide_guests"], "Gäste ausblenden");
#ifdef _WIN32
  EXPECT_EQ(shell.item_labels["toggle_autostart"], "Mit Windows starten");
#else
  // On Linux the entry writes an XDG autostart entry, started at log-in.
  EXPECT_EQ(shell.item_labels["toggle_autostart"], "Beim Anmelden starten");
#endif
  EXPECT_EQ(shell.item_labels["quit"], "Beenden");
  EXPECT_EQ(shell.check_items.size(), 6u);
  std::map<std::string, CheckMark> marks;
  for (const auto& [id, item] : shell.check_items)
    marks[id] = item->checked();
  EXPECT_EQ(marks, (std::map<std::string, CheckMark>{{"toggle_ghost", CheckMark::Checked},
                                                     {"toggle_walk", CheckMark::Unchecked},
                                                     {"toggle_sleep", CheckMark::Checked},
                                                     {"toggle_hide_guests", CheckMark::Unchecked},
                                                     {"toggle_sound", CheckMark::Unchecked},
                                                     {"toggle_autostart", CheckMark::Checked}}));
  for (const TraySwitch& row : kTraySwitches)
    EXPECT_EQ(entries->item_of(row), shell.check_items[std::string(row.tray_id)])
        << "the very entry of " << row.tray_id << ", shared";
}

TEST(TrayEntries, the_first_entry_that_fails_ends_creation_with_its_error) {
  FakeShell shell;
  shell.fail_tray_item = "toggle_sleep";
  auto entries = create_tray_entries(shell, {});
  ASSERT_FALSE(entries);
  EXPECT_EQ(entries.error(), "tray item failed");
  EXPECT_EQ(shell.item_labels.count("toggle_hide_guests"), 0u) << "nothing after the failure";
}

TEST(TraySwitch, two_clicks_emit_true_then_false) {
  FakeShell shell;
  auto ghost = make_cell(false);
  toggle_config_flag(shell, *ghost, "ghostMode", FlagSense::AsIs);
  toggle_config_flag(shell, *ghost, "ghostMode", FlagSense::AsIs);
  auto events = shell.emitted();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "config-updated");
  EXPECT_EQ(events[0].payload, (json{{"ghostMode", true}}));
  EXPECT_EQ(events[1].payload, (json{{"ghostMode", false}}));
  EXPECT_EQ(ghost->get(), false);
}

TEST(TraySwitch, sound_sends_muted_as_the_negation_of_the_new_value) {
  FakeShell shell;
  auto sound_on = make_cell(false);  // muted at start
  toggle_config_flag(shell, *sound_on, "muted", FlagSense::Negated);
  EXPECT_EQ(sound_on->get(), true);
  EXPECT_EQ(shell.emitted().at(0).payload, (json{{"muted", false}}));
}

TEST(TraySwitch, an_unusable_flag_ignores_the_click) {
  FakeShell shell;
  auto flag = make_cell(false);
  EXPECT_THROW(flag->with([](bool&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  toggle_config_flag(shell, *flag, "sleepMode", FlagSense::AsIs);
  auto autostart = make_cell(false);
  EXPECT_THROW(autostart->with([](bool&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  int writes = 0;
  toggle_autostart_flag(shell, *autostart, [&](bool) {
    ++writes;
    return success();
  });
  EXPECT_TRUE(shell.emitted().empty());
  EXPECT_EQ(writes, 0);
}

// Emitting while another thread tries to read the flag: the reader must wait
// until the click is done.
class LockProbeShell : public FakeShell {
 public:
  Result<void> emit(std::string_view event, const json& payload) override {
    auto reader = std::async(std::launch::async, [this] { return probed->get(); });
    reader_waited = reader.wait_for(std::chrono::milliseconds(100)) == std::future_status::timeout;
    pending = std::move(reader);
    return FakeShell::emit(event, payload);
  }
  Cell<bool>* probed = nullptr;
  bool reader_waited = false;
  std::future<std::optional<bool>> pending;
};

TEST(TraySwitch, the_flag_stays_locked_while_its_event_is_emitted) {
  LockProbeShell shell;
  auto walk = make_cell(false);
  shell.probed = walk.get();
  toggle_config_flag(shell, *walk, "walkEnabled", FlagSense::AsIs);
  EXPECT_TRUE(shell.reader_waited);
  EXPECT_EQ(shell.pending.get(), true) << "the reader sees the new value once the click is done";
}

TEST(TrayAutostart, a_successful_write_stores_the_flag_and_emits_the_new_state) {
  LockProbeShell shell;
  auto autostart = make_cell(true);
  shell.probed = autostart.get();
  std::vector<bool> written;
  toggle_autostart_flag(shell, *autostart, [&](bool enabled) {
    written.push_back(enabled);
    return success();
  });
  EXPECT_EQ(written, std::vector<bool>{false});
  EXPECT_EQ(autostart->get(), false);
  EXPECT_TRUE(shell.reader_waited) << "the lock is kept across the write and the emit";
  shell.pending.get();
  auto events = shell.emitted();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, "autostart-updated");
  EXPECT_EQ(events[0].payload, (json{{"enabled", false}}));
}

TEST(TrayAutostart, a_failed_write_keeps_the_flag_and_emits_nothing) {
  FakeShell shell;
  auto autostart = make_cell(false);
  toggle_autostart_flag(shell, *autostart, [](bool) -> Result<void> {
    return make_error("Zugriff verweigert (0x80070005)");
  });
  EXPECT_EQ(autostart->get(), false);
  EXPECT_TRUE(shell.emitted().empty());
}

}  // namespace
}  // namespace vesk
