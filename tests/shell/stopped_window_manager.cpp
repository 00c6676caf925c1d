#include "stopped_window_manager.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

#include "shell_harness.h"

namespace vesk::testing {
namespace {

// The one-letter state of a process from /proc ("T" when stopped).
std::string process_state(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto name_end = text.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= text.size())
    return "";
  return text.substr(name_end + 2, 1);
}

}  // namespace

StoppedWindowManager::StoppedWindowManager() {
  const char* pid_text = std::getenv("VESK_DESKTOP_WM_PID");
  const pid_t pid = pid_text ? static_cast<pid_t>(std::atoi(pid_text)) : 0;
  if (pid <= 0 || kill(pid, SIGSTOP) != 0)
    return;
  m_pid = pid;
  if (!ShellHarness::wait_for([&] { return process_state(pid) == "T"; }))
    go_on();
}

StoppedWindowManager::~StoppedWindowManager() {
  go_on();
}

void StoppedWindowManager::go_on() {
  if (m_pid > 0)
    kill(m_pid, SIGCONT);
  m_pid = 0;
}

}  // namespace vesk::testing
