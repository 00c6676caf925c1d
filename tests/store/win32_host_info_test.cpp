#include <gtest/gtest.h>

#include <windows.h>

#include "fake_shell.h"
#include "lib/store/diag_log.h"
#include "temp_folder.h"
#include "win32/win32_host_info.h"

namespace vesk {
namespace {

TEST(Win32HostInfo, computer_name_comes_from_the_environment_afresh_each_call) {
  Win32HostInfo host;
  ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", L"PC-\u00c4"));
  EXPECT_EQ(host.computer_name(), "PC-\xC3\x84");
  ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", L""));
  EXPECT_EQ(host.computer_name(), "");
  std::wstring broken = L"PC";
  broken.push_back(static_cast<wchar_t>(0xDC00));
  ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", broken.c_str()));
  EXPECT_EQ(host.computer_name(), std::nullopt);
  ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", nullptr));
  EXPECT_EQ(host.computer_name(), std::nullopt);
}

TEST(Win32HostInfo, log_share_setting_drives_the_share_file) {
  Win32HostInfo host;
  testing::TempFolder folder;
  ASSERT_TRUE(SetEnvironmentVariableW(L"VESK_LOG_SHARE", L""));
  EXPECT_EQ(host.log_share_root(), std::nullopt);
  ASSERT_TRUE(SetEnvironmentVariableW(L"VESK_LOG_SHARE", folder.path().wstring().c_str()));
  ASSERT_TRUE(SetEnvironmentVariableW(L"COMPUTERNAME", nullptr));
  EXPECT_EQ(host.log_share_root(), folder.path());

  testing::FakeShell app;
  app.data_dir = folder.path() / "appdata";
  append_diag_log(app, host, "hello\xC3\xA4");
  auto share_file = folder.path() / "Vesk_Lumo_Lumo" / "logs" / "client_unknown.log";
  std::string line = testing::read_file(share_file);
  EXPECT_TRUE(line.ends_with("] [unknown] JS: hello\xC3\xA4\n")) << line;
  EXPECT_EQ(testing::read_file(folder.path() / "appdata" / "client.log"), line);
  ASSERT_TRUE(SetEnvironmentVariableW(L"VESK_LOG_SHARE", nullptr));
}

}  // namespace
}  // namespace vesk
