#include <gtest/gtest.h>

#include <cstdlib>

#include "lib/store/autostart.h"
#include "linux/xdg_autostart_store.h"
#include "temp_folder.h"

namespace vesk {
namespace {

using testing::read_file;
using testing::TempFolder;

struct XdgFixture : ::testing::Test {
  TempFolder folder;
  XdgAutostartStore store;
  std::filesystem::path entry = folder.path() / "config" / "autostart" / "VeskLumoLumo.desktop";
  XdgFixture() { ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1); }
};

TEST_F(XdgFixture, enabling_writes_a_desktop_entry_whose_exec_is_the_quoted_program_path) {
  EXPECT_FALSE(is_autostart_enabled(store, kAutostartValueName));
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Enabled).ok());
  EXPECT_TRUE(is_autostart_enabled(store, kAutostartValueName));

  std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
  EXPECT_EQ(read_file(entry), "[Desktop Entry]\nType=Application\nName=Vesk Lumo Lumo\nExec=\"" +
                                  program + "\"\nX-GNOME-Autostart-enabled=true\n");

  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Disabled).ok());
  EXPECT_FALSE(std::filesystem::exists(entry));
  ASSERT_TRUE(write_autostart_entry(store, kAutostartValueName, AutostartState::Disabled).ok());
}

TEST_F(XdgFixture, any_file_of_that_name_counts_as_enabled) {
  std::filesystem::create_directories(entry.parent_path());
  testing::write_file(entry, "garbage");
  EXPECT_TRUE(store.has_value("VeskLumoLumo"));
}

TEST_F(XdgFixture, relative_config_home_falls_back_to_home_dot_config) {
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", folder.path().c_str(), 1);
  EXPECT_EQ(xdg_autostart_folder(), folder.path() / ".config" / "autostart");
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(xdg_autostart_folder(), folder.path() / ".config" / "autostart");
}

TEST_F(XdgFixture, unwritable_place_reports_the_os_error) {
  testing::write_file(folder.path() / "config", "a file, not a folder");
  auto written = store.set_value("VeskLumoLumo", "\"/x\"");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error(), "Not a directory (os error 20)");
}

struct ExecCase {
  const char* data;
  const char* exec;
};

void PrintTo(const ExecCase& c, std::ostream* out) {
  *out << c.data;
}

class DesktopExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopExec, escapes_the_quoted_argument_for_the_desktop_file) {
  EXPECT_EQ(desktop_exec_value(GetParam().data), GetParam().exec);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DesktopExec,
    ::testing::Values(ExecCase{"\"/opt/vesk lumo/vesk\"", "\"/opt/vesk lumo/vesk\""},
                      ExecCase{"\"/home/j\xC3\xBCrgen/vesk\"", "\"/home/j\xC3\xBCrgen/vesk\""},
                      ExecCase{"\"/a$b\\c%d\"", "\"/a\\\\$b\\\\\\\\c%%d\""},
                      ExecCase{"\"/q\"x`\"", "\"/q\\\\\"x\\\\`\""}));

}  // namespace
}  // namespace vesk
