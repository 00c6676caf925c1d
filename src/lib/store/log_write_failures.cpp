#include "lib/store/log_write_failures.h"

#include <iostream>

namespace vesk {
namespace {

std::string utf8_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

std::string log_write_failed_line(const std::filesystem::path& file, std::string_view cause) {
  std::string line(kLogWriteFailedPrefix);
  line.append(utf8_of(file));
  line.append(" (");
  line.append(cause);
  line.append(")");
  line.append(kLogWriteFailedSuffix);
  line.push_back('\n');
  return line;
}

void LogWriteFailures::note(LogFile which, const std::filesystem::path& file,
                            std::string_view cause) {
  std::atomic<bool>& told = m_told[which == LogFile::Share ? 0 : 1];
  if (told.exchange(true))
    return;
  // One write of the whole line, so that lines of other threads stay apart.
  m_out << log_write_failed_line(file, cause) << std::flush;
}

LogWriteFailures& log_write_failures_on_stderr() {
  static LogWriteFailures failures(std::cerr);
  return failures;
}

}  // namespace vesk
