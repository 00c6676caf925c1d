/*
 * Tests that LinuxInstallerLauncher writes package bytes to an owner-only executable under the
 * root it is given and starts it detached, and that it reports and removes a package the system
 * cannot execute. The first test's shell script records its own path, session and pid in a marker
 * file under root. It writes a temporary file and renames it, so wait_for_line sees either no
 * marker or a whole line. The launched process runs on its own, so the test polls instead of
 * waiting on it.
 */
#include "linux/linux_installer.h"
#include "wait_until.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "test_https_server.h"
#include "test_signing.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// Waits for `path` to hold a whole line.
std::string wait_for_line(const fs::path& path) {
  // The text is re-read from the start on each poll, so a partly written file is replaced rather
  // than appended to.
  std::string text;
  testing::wait_until([&] {
    std::ifstream in(path);
    text.assign(std::istreambuf_iterator<char>(in), {});
    return !text.empty() && text.back() == '\n';
  });
  // When wait_until stops before a newline arrives, an empty string comes back, and the caller's
  // emptiness check then reports that the installer never ran.
  return text.ends_with('\n') ? text : std::string();
}

TEST(LinuxInstaller, writes_a_private_executable_and_starts_it_detached) {
  const fs::path root = testing::make_temp_dir();
  const fs::path marker = root / "ran.txt";
  // Records its own path, its session and its process id.
  const std::string script =
      "#!/bin/sh\nsid=$(ps -o sid= -p $$ | tr -d ' ')\n"
      "echo \"$0 $sid $$\" > '" +
      marker.string() +
      ".tmp'\n"
      "mv '" +
      marker.string() + ".tmp' '" + marker.string() + "'\n";
  LinuxInstallerLauncher launcher(root);
  auto started = launcher.start_installer(testing::bytes_of(script), "0.2.0");
  ASSERT_TRUE(started.ok()) << started.error();

  std::string line = wait_for_line(marker);
  ASSERT_FALSE(line.empty()) << "the installer did not run";
  std::istringstream fields(line);
  std::string path, sid, pid;
  fields >> path >> sid >> pid;
  // getsid(0) is the test's own session; a different id shows the launcher put the installer in a
  // new session instead of leaving it under the test process.
  EXPECT_NE(sid, std::to_string(::getsid(0))) << "the installer should run in a session of its own";
  // The file name joins the product name and the version passed to start_installer, here "0.2.0".
  EXPECT_EQ(fs::path(path).filename(), "vesk-lumo-lumo-0.2.0-installer");
  struct stat dir_info {
  }, file_info{};
  ASSERT_EQ(::stat(fs::path(path).parent_path().c_str(), &dir_info), 0);
  ASSERT_EQ(::stat(path.c_str(), &file_info), 0);
  // Masking with 0777 keeps only the permission bits, so both the directory and the file must be
  // readable, writable and executable by the owner alone.
  EXPECT_EQ(dir_info.st_mode & 0777, 0700u);
  EXPECT_EQ(file_info.st_mode & 0777, 0700u);
  // The executable sits in its own directory exactly one level below root.
  EXPECT_EQ(fs::path(path).parent_path().parent_path(), root);
}

TEST(LinuxInstaller, a_package_that_cannot_run_is_reported_and_removed) {
  const fs::path root = testing::make_temp_dir();
  LinuxInstallerLauncher launcher(root);
  auto started = launcher.start_installer(testing::bytes_of("\x01\x02 not a program"), "0.2.0");
  ASSERT_FALSE(started.ok());
  // The failure carries the operating system's message with its errno appended as "(os error n)".
  EXPECT_EQ(started.error(), "Exec format error (os error 8)");
  // A failed start leaves neither the written file nor its private directory behind.
  EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace
}  // namespace vesk
