#include "win32/windows_installer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

fs::path temp_file(const wchar_t* name) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return fs::path(temp) / name;
}

TEST(WindowsInstaller, starts_an_executable_installer_in_passive_mode) {
  const fs::path marker = temp_file(L"vesk-installer-ran.txt");
  fs::remove(marker);
  SetEnvironmentVariableW(L"VESK_TEST_INSTALLER_MARKER", marker.wstring().c_str());
  auto package = read_bytes(VESK_FAKE_INSTALLER);
  ASSERT_GT(package.size(), 2u);

  WindowsInstallerLauncher launcher;
  auto started = launcher.start_installer(package, "0.2.0");
  ASSERT_TRUE(started.ok()) << started.error();

  std::string line;
  for (int i = 0; i < 200 && line.empty(); ++i) {
    std::ifstream in(marker);
    std::getline(in, line);
    if (line.empty())
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(line, "/P");
}

TEST(WindowsInstaller, a_missing_program_gives_the_system_error_text) {
  auto started = shell_execute_installer(L"C:\\vesk-no-such-folder\\setup.exe", L"");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), windows_error_message(2) + " (os error 2)");
  EXPECT_FALSE(windows_error_message(2).empty());
}

TEST(WindowsInstaller, refuses_packages_that_are_no_installer) {
  WindowsInstallerLauncher launcher;
  auto zip = launcher.start_installer({'P', 'K', 3, 4, 0}, "0.2.0");
  EXPECT_EQ(zip.error(), "installer packages inside zip archives are not supported");
  auto text = launcher.start_installer({'h', 'i'}, "0.2.0");
  EXPECT_EQ(text.error(), "the package is neither an MSI package nor an executable installer");
}

TEST(WindowsInstaller, msiexec_lies_under_the_system_root) {
  wchar_t root[MAX_PATH + 1];
  ASSERT_GT(GetEnvironmentVariableW(L"SYSTEMROOT", root, MAX_PATH + 1), 0u);
  EXPECT_EQ(msiexec_path(), std::wstring(root) + L"\\System32\\msiexec.exe");
}

}  // namespace
}  // namespace vesk
