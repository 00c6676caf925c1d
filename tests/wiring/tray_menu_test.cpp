#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <string>

#include "fake_shell.h"
#include "lib/tray/tray_menu.h"
#include "wait_until.h"

namespace vesk {
namespace {

using nlohmann::json;
using testing::FakeShell;

// One line of the menu as the user reads it: the label, and for a switch
// whether it shows a mark.
struct ShownEntry {
  std::string label;
  std::optional<CheckMark> mark;
  bool operator==(const ShownEntry&) const = default;
};

void PrintTo(const ShownEntry& e, std::ostream* os) {
  *os << '"' << e.label << '"';
  if (e.mark)
    *os << (*e.mark == CheckMark::Checked ? " [x]" : " [ ]");
}

// The menu the shell was handed, top to bottom.
std::vector<ShownEntry> shown_menu(const FakeShell& shell) {
  std::vector<ShownEntry> shown;
  if (!shell.menu)
    return shown;
  for (const auto& item : shell.menu->items) {
    ShownEntry entry{shell.item_labels.at(item->id()), std::nullopt};
    if (auto check = shell.check_items.find(item->id()); check != shell.check_items.end())
      entry.mark = check->second->checked();
    shown.push_back(std::move(entry));
  }
  return shown;
}

#ifdef _WIN32
constexpr const char* kAutostartLabel = "Mit Windows starten";
#else
// On Linux the entry writes an XDG autostart entry, started at log-in.
constexpr const char* kAutostartLabel = "Beim Anmelden starten";
#endif

TEST(TrayEntries, the_menu_shows_nine_entries_with_the_switches_marked_as_the_flags_stand) {
  FakeShell shell;
  TrayFlags flags;
  for (const TraySwitch& row : kTraySwitches)
    flags[row.which] = make_cell(false);
  for (Switch on : {Switch::Ghost, Switch::Sleep, Switch::Autostart})
    flags[on]->set(true);
  auto entries = create_tray_entries(shell, flags);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_TRUE(shell.create_menu(entries->items));
  const auto on = CheckMark::Checked;
  const auto off = CheckMark::Unchecked;
  EXPECT_EQ(shown_menu(shell), (std::vector<ShownEntry>{
                                   {"Hub && Einstellungen öffnen", std::nullopt},
                                   {"Ghost-Modus (durchklickbar + transparent)", on},
                                   {"Taskleiste wandern", off},
                                   {"Schlafmodus", on},
                                   {"Gäste ausblenden", off},
                                   {"Sound aktiv", off},
                                   {kAutostartLabel, on},
                                   {"Nach Updates suchen", std::nullopt},
                                   {"Beenden", std::nullopt},
                               }));
}

struct OneFlagCase {
  Switch flag;
  const char* shown_label;
};

class TrayEntryMark : public ::testing::TestWithParam<OneFlagCase> {};

// With one flag on and the others off, exactly the entry of that setting
// shows a mark, and the handle a command would set it through is that entry.
TEST_P(TrayEntryMark, only_the_entry_of_the_flag_that_is_on_shows_a_mark) {
  FakeShell shell;
  TrayFlags flags{make_cell(false), make_cell(false), make_cell(false),
                  make_cell(false), make_cell(false), make_cell(false)};
  flags[GetParam().flag]->set(true);
  auto entries = create_tray_entries(shell, flags);
  ASSERT_TRUE(entries) << entries.error();
  ASSERT_TRUE(shell.create_menu(entries->items));
  std::vector<std::string> marked;
  for (const ShownEntry& entry : shown_menu(shell)) {
    if (entry.mark == CheckMark::Checked)
      marked.push_back(entry.label);
  }
  EXPECT_EQ(marked, std::vector<std::string>{GetParam().shown_label});

  const auto& handle = entries->switch_items[GetParam().flag];
  ASSERT_TRUE(handle);
  ASSERT_TRUE(handle->set_checked(CheckMark::Unchecked));
  for (const ShownEntry& entry : shown_menu(shell))
    EXPECT_NE(entry.mark, CheckMark::Checked) << entry.label << " still marked";
}

INSTANTIATE_TEST_SUITE_P(Flags, TrayEntryMark,
                         ::testing::Values(OneFlagCase{Switch::Ghost,
                                                       "Ghost-Modus (durchklickbar + transparent)"},
                                           OneFlagCase{Switch::Walk, "Taskleiste wandern"},
                                           OneFlagCase{Switch::Sleep, "Schlafmodus"},
                                           OneFlagCase{Switch::HideGuests, "Gäste ausblenden"},
                                           OneFlagCase{Switch::Sound, "Sound aktiv"},
                                           OneFlagCase{Switch::Autostart, kAutostartLabel}));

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

// Reads a flag from another thread. A read still waiting for the lock at
// the deadline (the caller holds it) gives none; its thread is kept until
// the probe ends, after the lock is let go.
class OtherThreadReader {
 public:
  std::optional<std::optional<bool>> read(Cell<bool>& flag) {
    m_readers.push_back(std::async(std::launch::async, [&flag] { return flag.get(); }));
    if (m_readers.back().wait_for(testing::kWaitDeadline) != std::future_status::ready)
      return std::nullopt;
    return m_readers.back().get();
  }

 private:
  std::vector<std::future<std::optional<bool>>> m_readers;
};

// Reads the flag from another thread while an event is emitted: the main
// loop, which delivers the event, must never find the flag locked.
class LockProbeShell : public FakeShell {
 public:
  Result<void> emit(std::string_view event, const json& payload) override {
    read_while_emitting = reader.read(*probed);
    return FakeShell::emit(event, payload);
  }
  OtherThreadReader reader;
  Cell<bool>* probed = nullptr;
  std::optional<std::optional<bool>> read_while_emitting;
};

TEST(TraySwitch, the_flag_holds_its_new_value_and_is_free_while_its_event_is_emitted) {
  auto walk = make_cell(false);
  LockProbeShell shell;
  shell.probed = walk.get();
  toggle_config_flag(shell, *walk, "walkEnabled", FlagSense::AsIs);
  ASSERT_TRUE(shell.read_while_emitting) << "the flag was still locked during the emit";
  EXPECT_EQ(*shell.read_while_emitting, true);
}

TEST(TrayAutostart, a_successful_write_stores_the_flag_and_emits_the_new_state) {
  auto autostart = make_cell(true);
  LockProbeShell shell;
  shell.probed = autostart.get();
  std::vector<bool> written;
  OtherThreadReader writing_reader;
  std::optional<std::optional<bool>> read_while_writing;
  toggle_autostart_flag(shell, *autostart, [&](bool enabled) {
    written.push_back(enabled);
    read_while_writing = writing_reader.read(*autostart);
    return success();
  });
  EXPECT_EQ(written, std::vector<bool>{false});
  EXPECT_EQ(autostart->get(), false);
  ASSERT_TRUE(read_while_writing) << "the flag was locked while the entry was written";
  EXPECT_EQ(*read_while_writing, true) << "stored only after the write";
  ASSERT_TRUE(shell.read_while_emitting) << "the flag was locked during the emit";
  EXPECT_EQ(*shell.read_while_emitting, false);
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
