/*
 * Tests the Windows installer launcher: starting a fake installer and reading the argument it
 * records, the system error text for a missing program, refusal of non-installer packages and of
 * unsafe or oversized zip archives, cleanup of update folders left in a temporary folder, and the
 * msiexec path. Zip packages are built by running Python's zipfile through a host tool. Results
 * are observed through marker files and the folders left behind.
 */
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
#include "win32/update_temp_folders.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;

// Joins a name onto the user's temporary path; an empty name gives the temporary folder itself,
// which update_folders lists.
fs::path temp_file(const wchar_t* name) {
  wchar_t temp[MAX_PATH + 1];
  GetTempPathW(MAX_PATH + 1, temp);
  return fs::path(temp) / name;
}

TEST(WindowsInstaller, starts_an_executable_installer_in_passive_mode) {
  // The old marker is removed first so a file from an earlier run cannot satisfy the wait; the
  // fake installer must record /P as its first line.
  const fs::path marker = temp_file(L"vesk-installer-ran.txt");
  fs::remove(marker);
  SetEnvironmentVariableW(L"VESK_TEST_INSTALLER_MARKER", marker.wstring().c_str());
  auto package = read_bytes(VESK_FAKE_INSTALLER);
  ASSERT_GT(package.size(), 2u);

  WindowsInstallerLauncher launcher;
  auto started = launcher.start_installer(package, "0.2.0");
  ASSERT_TRUE(started.ok()) << started.error();

  std::string line;
  // The wait's result is ignored; on a timeout the line stays empty and the check below fails.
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
  // Error 2 is the system's file-not-found code; the text must be the system message with the code
  // appended.
  EXPECT_EQ(started.error(), windows_error_message(2) + " (os error 2)");
  EXPECT_FALSE(windows_error_message(2).empty());
}

// A zip archive made by Python's zipfile: `entries` are (name, Python
// expression of the bytes) pairs, deflated.
std::vector<uint8_t> make_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Names go into the script inside single quotes as given, so names like ../setup.exe reach the
  // archive unchanged. The bytes are Python expressions pasted in as they stand.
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

// The update folders below the user's temporary folder.
size_t update_folders() {
  // Counts only entries whose names start with vesk-update-, so other programs' files in the
  // temporary folder do not count.
  size_t count = 0;
  for (const auto& entry : fs::directory_iterator(temp_file(L"")))
    count += entry.path().filename().wstring().starts_with(L"vesk-update-");
  return count;
}

TEST(WindowsInstaller, refuses_packages_that_are_no_installer_and_unsafe_archives) {
  const size_t folders_before = update_folders();
  // An MZ header followed by 100 zero bytes, which passes as an executable installer in these
  // cases.
  const std::string exe = "b'MZ' + bytes(100)";
  struct Case {
    std::vector<uint8_t> package;
    std::string error;
  };
  // Cases: two bytes that are neither MSI nor an executable; names that leave the folder through
  // .., a drive letter or a leading slash; 3 MiB of zeros, which deflates small but expands past
  // the 2 MiB limit set below; no installer; two installers; and a zip header cut off after one
  // byte.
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
  // Every refusal must remove any folder it made, so the count in the real temporary folder is
  // unchanged.
  EXPECT_EQ(update_folders(), folders_before) << "a refused package left its folder behind";
}

void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// What earlier updates left below the temporary folder goes at the next
// start; a folder whose installer still runs stays whole until a later one,
// and nothing that is not an update folder is touched.
TEST(WindowsInstaller, leftovers_of_earlier_updates_are_swept_away_unless_still_in_use) {
  const fs::path temp = testing::make_temp_dir();
  write_text(temp / "vesk-update-100-5-0/vesk-lumo-lumo-0.2.0-installer.exe", "MZ");
  write_text(temp / "vesk-update-101-6-0/bin/setup.exe", "MZ");
  write_text(temp / "vesk-update-101-6-0/LIESMICH.txt", "lies mich");
  fs::create_directories(temp / "vesk-update-102-7-0");
  write_text(temp / "vesk-update-103-8-0/setup.msi", "in use");
  write_text(temp / "vesk-update-103-8-0/data.cab", "needed by the running installer");
  write_text(temp / "other-program/setup.exe", "MZ");
  write_text(temp / "vesk-update-notes.txt", "a file, not an update folder");

  // The running installer holds its file open, as Windows does.
  HANDLE running = CreateFileW((temp / "vesk-update-103-8-0/setup.msi").wstring().c_str(),
                               GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(running, INVALID_HANDLE_VALUE);
  // The handle shares only reading, so setup.msi cannot be deleted. Its folder, including
  // data.cab, must then stay whole rather than be half removed, while the empty folder and the
  // other two update folders go.
  remove_update_leftovers(temp);
  EXPECT_FALSE(fs::exists(temp / "vesk-update-100-5-0"));
  EXPECT_FALSE(fs::exists(temp / "vesk-update-101-6-0"));
  EXPECT_FALSE(fs::exists(temp / "vesk-update-102-7-0"));
  EXPECT_TRUE(fs::exists(temp / "vesk-update-103-8-0/setup.msi"));
  EXPECT_TRUE(fs::exists(temp / "vesk-update-103-8-0/data.cab"));
  EXPECT_TRUE(fs::exists(temp / "other-program/setup.exe"));
  EXPECT_TRUE(fs::exists(temp / "vesk-update-notes.txt"));

  CloseHandle(running);
  // Once the handle is closed, a second sweep removes the folder; files not in update folders
  // still stay.
  remove_update_leftovers(temp);
  EXPECT_FALSE(fs::exists(temp / "vesk-update-103-8-0"));
  EXPECT_TRUE(fs::exists(temp / "other-program/setup.exe"));
}

// A package refused after its folder was made leaves nothing, in the folder
// the launcher is given; a started installer keeps its folder.
TEST(WindowsInstaller, only_a_started_installer_keeps_its_folder) {
  const fs::path temp = testing::make_temp_dir();
  const std::string exe = "b'MZ' + bytes(100)";
  // The second argument is the folder in which the launcher makes its update folders, so leftovers
  // can be checked in isolation.
  WindowsInstallerLauncher launcher(2 * 1024 * 1024, temp);
  for (const auto& package :
       {make_zip({{"readme.txt", "b'hi'"}}), make_zip({{"a.exe", exe}, {"b.msi", exe}}),
        make_zip({{"setup.exe", "b'no installer'"}})}) {
    ASSERT_FALSE(launcher.start_installer(package, "0.2.0").ok());
    EXPECT_TRUE(fs::is_empty(temp)) << "a refused package left its folder behind";
  }

  const fs::path marker = temp_file(L"vesk-installer-kept.txt");
  fs::remove(marker);
  SetEnvironmentVariableW(L"VESK_TEST_INSTALLER_MARKER", marker.wstring().c_str());
  ASSERT_TRUE(launcher.start_installer(read_bytes(VESK_FAKE_INSTALLER), "0.2.0").ok());
  size_t folders = 0;
  // Exactly one update folder must remain, the one for the installer that started.
  for (const auto& entry : fs::directory_iterator(temp))
    folders += entry.path().filename().wstring().starts_with(L"vesk-update-");
  EXPECT_EQ(folders, 1u);
}

TEST(WindowsInstaller, msiexec_lies_under_the_system_root) {
  wchar_t root[MAX_PATH + 1];
  ASSERT_GT(GetEnvironmentVariableW(L"SYSTEMROOT", root, MAX_PATH + 1), 0u);
  // The path is taken from SYSTEMROOT and must end in System32\msiexec.exe.
  EXPECT_EQ(msiexec_path(), std::wstring(root) + L"\\System32\\msiexec.exe");
}

}  // namespace
}  // namespace vesk
