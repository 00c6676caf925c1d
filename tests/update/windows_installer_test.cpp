#include "win32/windows_installer.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "host_tools.h"
#include "wait_until.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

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
  testing::wait_until([&] {
    std::ifstream in(marker);
    std::getline(in, line);
    return !line.empty();
  });
  EXPECT_EQ(line, "/P");
}

TEST(WindowsInstaller, a_missing_program_gives_the_system_error_text) {
  auto started = shell_execute_installer(L"C:\\vesk-no-such-folder\\setup.exe", L"");
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error(), windows_error_message(2) + " (os error 2)");
  EXPECT_FALSE(windows_error_message(2).empty());
}

// A zip archive made by Python's zipfile: `entries` are (name, Python
// expression of the bytes) pairs, deflated.
std::vector<uint8_t> make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path dir = testing::make_temp_dir();
  std::string script =
      "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1], 'w', "
      "zipfile.ZIP_DEFLATED)\n";
  for (const auto& [name, bytes] : entries)
    script += "z.writestr(zipfile.ZipInfo('" + name + "'), " + bytes + ", zipfile.ZIP_DEFLATED)\n";
  script += "z.close()\n";
  testing::run_host_tool({"/usr/bin/python3", "-c", script, testing::host_path(dir / "a.zip")});
  return read_bytes(dir / "a.zip");
}

TEST(WindowsInstaller, refuses_packages_that_are_no_installer_and_unsafe_archives) {
  const std::string exe = "b'MZ' + bytes(100)";
  struct Case {
    std::vector<uint8_t> package;
    std::string error;
  };
  for (const auto& [package, error] : {
           Case{{'h', 'i'}, "the package is neither an MSI package nor an executable installer"},
           Case{make_zip({{"../setup.exe", exe}}),
                "the zip archive holds an entry outside its folder: ../setup.exe"},
           Case{make_zip({{"a/../../setup.exe", exe}}),
                "the zip archive holds an entry outside its folder: a/../../setup.exe"},
           Case{make_zip({{"C:/setup.exe", exe}}),
                "the zip archive holds an entry outside its folder: C:/setup.exe"},
           Case{make_zip({{"/setup.exe", exe}}),
                "the zip archive holds an entry outside its folder: /setup.exe"},
           Case{make_zip({{"setup.exe", exe}, {"zeros.bin", "bytes(3 * 1024 * 1024)"}}),
                "the zip archive expands to more than the package limit"},
           Case{make_zip({{"readme.txt", "b'hi'"}}), "the zip archive holds no installer"},
           Case{make_zip({{"a.exe", exe}, {"b.msi", exe}}),
                "the zip archive holds more than one installer"},
           Case{{'P', 'K', 3, 4, 0}, "the zip archive is damaged"},
       }) {
    WindowsInstallerLauncher launcher(2 * 1024 * 1024);
    auto started = launcher.start_installer(package, "0.2.0");
    ASSERT_FALSE(started.ok()) << error;
    EXPECT_EQ(started.error(), error);
  }
}

TEST(WindowsInstaller, msiexec_lies_under_the_system_root) {
  wchar_t root[MAX_PATH + 1];
  ASSERT_GT(GetEnvironmentVariableW(L"SYSTEMROOT", root, MAX_PATH + 1), 0u);
  EXPECT_EQ(msiexec_path(), std::wstring(root) + L"\\System32\\msiexec.exe");
}

}  // namespace
}  // namespace vesk
