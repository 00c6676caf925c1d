#include "host_tools.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>

#include "win32/win32_error_text.h"
#else
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vesk::testing {

#ifdef _WIN32

std::filesystem::path make_temp_dir() {
  static int counter = 0;
  for (;;) {
    std::filesystem::path dir = "Z:\\tmp\\vesk-update-test-" +
                                std::to_string(GetCurrentProcessId()) + "-" +
                                std::to_string(GetTickCount64()) + "-" + std::to_string(++counter);
    if (CreateDirectoryW(dir.wstring().c_str(), nullptr))
      return dir;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
      throw std::runtime_error("no temporary folder");
  }
}

std::string host_path(const std::filesystem::path& path) {
  std::string text = path.string();
  if (text.rfind("Z:", 0) == 0 || text.rfind("z:", 0) == 0)
    text.erase(0, 2);
  for (char& c : text)
    if (c == '\\')
      c = '/';
  return text;
}

void start_host_program(std::wstring command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process))
    throw std::runtime_error("cannot start a host program");
  if (process.hThread)
    CloseHandle(process.hThread);
  if (process.hProcess)
    CloseHandle(process.hProcess);
}

// Wine starts a Linux program without a handle to wait on or an exit code:
// a shell around it writes the code to a file, which is awaited.
void run_host_tool(const std::vector<std::string>& argv) {
  auto dir = make_temp_dir();
  const std::string status = host_path(dir / "status");
  std::vector<std::string> all = {
      "/bin/sh", "-c",
      "s=$1; shift; \"$@\" >/dev/null 2>&1; echo $? > \"$s.tmp\"; mv \"$s.tmp\" \"$s\"", "sh",
      status};
  all.insert(all.end(), argv.begin(), argv.end());
  std::wstring line;
  for (const auto& arg : all) {
    std::wstring quoted;
    for (wchar_t c : wide_from_utf8(arg))
      quoted += c == L'"' ? std::wstring(L"\\\"") : std::wstring(1, c);
    line += (line.empty() ? L"\"" : L" \"") + quoted + L"\"";
  }
  start_host_program(line);
  for (int i = 0; i < 1200; ++i) {
    std::ifstream in(dir / "status");
    int code = -1;
    if (in >> code) {
      if (code != 0)
        throw std::runtime_error(argv.front() + " failed");
      return;
    }
    Sleep(50);
  }
  throw std::runtime_error(argv.front() + " did not end");
}

#else

std::filesystem::path make_temp_dir() {
  std::string pattern = "/tmp/vesk-update-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("mkdtemp failed");
  return pattern;
}

std::string host_path(const std::filesystem::path& path) {
  return path.string();
}

void run_host_tool(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t child = ::fork();
  if (child == 0) {
    if (!::freopen("/dev/null", "w", stdout) || !::freopen("/dev/null", "w", stderr))
      ::_exit(126);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    throw std::runtime_error(argv.front() + " failed");
}

#endif

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vesk::testing
