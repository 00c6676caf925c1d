// What the diagnostic log could not write, said once on standard error: the
// log is where the program reports its other failures, so its own failure
// has nowhere else to go. Each of the two log files is reported the first
// time a line cannot reach it, with its path and the system's cause; later
// failures of that file are not repeated.
//
//   LogWriteFailures& failures = log_write_failures_on_stderr();
//   failures.note(LogFile::Local, data_dir / "client.log", "Read-only file system (os error 30)");
//
// Thread rules: any thread.
#pragma once

#include <array>
#include <atomic>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>

namespace vesk {

enum class LogFile { Share = 1, Local };

inline constexpr std::string_view kLogWriteFailedPrefix = "diagnostic log: cannot write ";
inline constexpr std::string_view kLogWriteFailedSuffix =
    "; its lines are lost while this lasts, and this is said only once";

// "diagnostic log: cannot write <path> (<cause>); its lines are lost ...".
std::string log_write_failed_line(const std::filesystem::path& file, std::string_view cause);

class LogWriteFailures {
 public:
  explicit LogWriteFailures(std::ostream& out) : m_out(out) {}
  LogWriteFailures(const LogWriteFailures&) = delete;
  LogWriteFailures& operator=(const LogWriteFailures&) = delete;

  // Writes the line for `file` the first time it is noted.
  void note(LogFile which, const std::filesystem::path& file, std::string_view cause);

 private:
  std::ostream& m_out;
  std::array<std::atomic<bool>, 2> m_told{};
};

// The program's: standard error.
LogWriteFailures& log_write_failures_on_stderr();

}  // namespace vesk
