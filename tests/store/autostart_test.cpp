#include <gtest/gtest.h>

#include "fake_os_stores.h"
#include "lib/store/autostart.h"
#include "store_test_state.h"

namespace vesk {
namespace {

using testing::FakeAutostartStore;
using testing::StoreTestState;

struct DataCase {
  const char* path;
  const char* data;
};

void PrintTo(const DataCase& c, std::ostream* out) {
  *out << c.path;
}

class AutostartData : public ::testing::TestWithParam<DataCase> {};

TEST_P(AutostartData, is_the_program_path_between_two_double_quotes) {
  FakeAutostartStore store;
  store.path = GetParam().path;
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Enabled).ok());
  EXPECT_EQ(store.values.at("VeskLumoLumo"), GetParam().data);
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutostartData,
    ::testing::Values(DataCase{"C:\\Program Files\\Vesk Lumo Lumo\\vesk.exe",
                               "\"C:\\Program Files\\Vesk Lumo Lumo\\vesk.exe\""},
                      DataCase{"C:\\Users\\J\xC3\xBCrgen\\AppData\\Local\\Vesk\\vesk.exe",
                               "\"C:\\Users\\J\xC3\xBCrgen\\AppData\\Local\\Vesk\\vesk.exe\""},
                      DataCase{"/opt/vesk/vesk-lumo-lumo", "\"/opt/vesk/vesk-lumo-lumo\""}));

TEST(AutostartEntry, enable_twice_then_disable_twice) {
  FakeAutostartStore store;
  EXPECT_FALSE(get_autostart(store));
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Enabled).ok());
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Enabled).ok());
  EXPECT_TRUE(is_autostart_enabled(store, "VeskLumoLumo"));
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Disabled).ok());
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Disabled).ok());
  EXPECT_FALSE(get_autostart(store));
}

TEST(AutostartEntry, failures_report_the_system_text_and_change_nothing) {
  FakeAutostartStore store;
  store.path.reset();
  auto no_path = write_autostart_entry(store, kAutostartValueName, AutostartState::Enabled);
  ASSERT_FALSE(no_path.ok());
  EXPECT_EQ(no_path.error(), "path unavailable (os error 5)");
  EXPECT_TRUE(store.values.empty());

  store.path = "C:\\vesk.exe";
  store.set_error = "Zugriff verweigert (0x80070005)";
  auto denied = write_autostart_entry(store, kAutostartValueName, AutostartState::Enabled);
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Zugriff verweigert (0x80070005)");
  EXPECT_TRUE(store.values.empty());
}

TEST(SetAutostart, sets_the_tray_mark_and_flag_only_after_a_successful_write) {
  StoreTestState test("run_store.json");
  FakeAutostartStore store;
  const auto& flag = test.state.switches[Switch::Autostart];

  auto on = set_autostart(test.state, store, true);
  ASSERT_TRUE(on.ok());
  EXPECT_TRUE(*on);
  EXPECT_EQ(test.autostart->checked(), CheckMark::Checked);
  EXPECT_EQ(flag->get(), true);

  store.open_error = "Zugriff verweigert (0x80070005)";
  auto off = set_autostart(test.state, store, false);
  ASSERT_FALSE(off.ok());
  EXPECT_EQ(off.error(), "Zugriff verweigert (0x80070005)");
  EXPECT_EQ(test.autostart->checked(), CheckMark::Checked);
  EXPECT_EQ(flag->get(), true);
  EXPECT_TRUE(get_autostart(store));

  store.open_error.reset();
  test.autostart->fail_set_checked = true;
  auto off_again = set_autostart(test.state, store, false);
  ASSERT_TRUE(off_again.ok());
  EXPECT_FALSE(*off_again);
  EXPECT_EQ(flag->get(), false);
  EXPECT_FALSE(get_autostart(store));
}

}  // namespace
}  // namespace vesk
