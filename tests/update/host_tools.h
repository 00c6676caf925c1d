// The test programs' use of host tools (minisign, openssl, python3) and
// temporary folders, the same on Linux and under Wine: Wine starts a Linux
// program named by its Linux path, and its drive Z: is the Linux root.
//
//   auto dir = make_temp_dir();
//   run_host_tool({"/usr/bin/minisign", "-G", "-W", "-p", host_path(dir / "k.pub"), ...});
//
// Test threads only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vesk::testing {

// A fresh private folder below /tmp (Z:\tmp under Wine).
std::filesystem::path make_temp_dir();

// The Linux path of a path from make_temp_dir.
std::string host_path(const std::filesystem::path& path);

// The whole file's bytes; none when it cannot be read.
std::vector<uint8_t> read_bytes(const std::filesystem::path& path);

// Runs a Linux program to its end; throws when it fails.
void run_host_tool(const std::vector<std::string>& argv);

#ifdef _WIN32
// Starts a Linux program (its path first, arguments quoted the Windows way)
// and returns at once; it runs on after the test program has ended unless it
// watches for that itself.
void start_host_program(std::wstring command_line);
#endif

}  // namespace vesk::testing
