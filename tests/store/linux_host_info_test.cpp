#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "linux/linux_host_info.h"

namespace vesk {
namespace {

TEST(LinuxHostInfo, computer_name_is_computername_when_set_else_the_host_name) {
  LinuxHostInfo host;
  ::setenv("COMPUTERNAME", "PC-\xC3\x84", 1);
  EXPECT_EQ(host.computer_name(), "PC-\xC3\x84");
  ::setenv("COMPUTERNAME", "", 1);
  EXPECT_EQ(host.computer_name(), "");
  ::setenv("COMPUTERNAME", "bad\xFF", 1);
  EXPECT_EQ(host.computer_name(), std::nullopt);

  ::unsetenv("COMPUTERNAME");
  char name[256] = {};
  ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
  EXPECT_EQ(host.computer_name(), std::string(name));
}

TEST(LinuxHostInfo, log_share_is_the_setting_and_nothing_when_unset_or_empty) {
  LinuxHostInfo host;
  ::unsetenv("VESK_LOG_SHARE");
  EXPECT_EQ(host.log_share_root(), std::nullopt);
  ::setenv("VESK_LOG_SHARE", "", 1);
  EXPECT_EQ(host.log_share_root(), std::nullopt);
  ::setenv("VESK_LOG_SHARE", "/mnt/share", 1);
  EXPECT_EQ(host.log_share_root(), std::filesystem::path("/mnt/share"));
}

}  // namespace
}  // namespace vesk
