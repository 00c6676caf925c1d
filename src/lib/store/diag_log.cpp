#include "lib/store/diag_log.h"

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "lib/base/json_text.h"
#include "lib/base/utf8_text.h"

namespace vesk {
namespace {

// "<message> (os error <code>)".
std::string os_error_text(const std::error_code& error) {
  return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

// The cause of the file operation that just failed, as far as errno (cleared
// before it) tells it.
std::string last_failure_cause() {
  const int number = errno;
  if (number == 0)
    return "the system gave no cause";
  return os_error_text(std::error_code(number, std::generic_category()));
}

// One open, one write of the whole line, one close. An error: its cause.
std::optional<std::string> append_line(const std::filesystem::path& file, const std::string& line) {
  try {
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
      return last_failure_cause();
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
    out.close();
    if (!out)
      return last_failure_cause();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace

std::string escape_log_message(std::string_view message) {
  static constexpr char kHex[] = "0123456789abcdef";
  auto hex_byte = [](std::string& out, unsigned char byte) {
    out.append("\\x");
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  };
  std::string out;
  out.reserve(message.size());
  for (size_t i = 0; i < message.size();) {
    auto byte = static_cast<unsigned char>(message[i]);
    if (byte < 0x80) {
      if (byte == '\n')
        out.append("\\n");
      else if (byte == '\r')
        out.append("\\r");
      else if (byte == '\t')
        out.append("\\t");
      else if (byte < 0x20 || byte == 0x7F)
        hex_byte(out, byte);
      else
        out.push_back(static_cast<char>(byte));
      ++i;
      continue;
    }
    size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    std::string_view sequence = message.substr(i, length);
    if (length == 1 || sequence.size() < length || !is_valid_utf8(sequence)) {
      hex_byte(out, byte);
      ++i;
      continue;
    }
    // U+0080 to U+009F: the C1 controls (U+009B starts a terminal command).
    if (byte == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0) {
      out.append("\\u00");
      out.push_back(kHex[static_cast<unsigned char>(sequence[1]) >> 4]);
      out.push_back(kHex[static_cast<unsigned char>(sequence[1]) & 0x0F]);
    } else {
      out.append(sequence);
    }
    i += length;
  }
  return out;
}

std::string format_diag_line(int64_t unix_seconds, std::string_view host,
                             std::string_view message) {
  std::string line;
  line.reserve(host.size() + message.size() + 32);
  line.push_back('[');
  line.append(std::to_string(unix_seconds));
  line.append("] [");
  line.append(host);
  line.append("] ");
  line.append(escape_log_message(message));
  line.push_back('\n');
  return line;
}

int64_t unix_seconds_now() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
  return seconds < 0 ? 0 : static_cast<int64_t>(seconds);
}

std::string share_log_file_name(std::string_view host) {
  std::string name = "client_";
  name.append(host);
  name.append(".log");
  return name;
}

void write_diag_log(const Shell* app, const HostInfo& host, std::string_view message) {
  write_diag_log(app, host, unix_seconds_now(), message);
}

void write_diag_log(const Shell* app, const HostInfo& host, int64_t unix_seconds,
                    std::string_view message) {
  write_diag_log(app, host, unix_seconds, message, log_write_failures_on_stderr());
}

void write_diag_log(const Shell* app, const HostInfo& host, int64_t unix_seconds,
                    std::string_view message, LogWriteFailures& failures) {
  std::string host_name = host.computer_name().value_or(std::string(kUnknownHost));
  std::string line = format_diag_line(unix_seconds, host_name, message);

  if (auto share_root = host.log_share_root()) {
    auto folder =
        *share_root / path_from_utf8(kShareProductFolder) / path_from_utf8(kShareLogsFolder);
    auto file = folder / path_from_utf8(share_log_file_name(host_name));
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
      failures.note(LogFile::Share, file, os_error_text(error));
    else if (auto failed = append_line(file, line))
      failures.note(LogFile::Share, file, *failed);
  }

  if (app == nullptr)
    return;
  auto data_dir = app->app_data_dir();
  if (!data_dir)
    return;
  // A folder that cannot be made is told by the open that follows.
  std::error_code ignored;
  std::filesystem::create_directories(*data_dir, ignored);
  auto file = *data_dir / path_from_utf8(kLocalLogFileName);
  if (auto failed = append_line(file, line))
    failures.note(LogFile::Local, file, *failed);
}

std::string page_log_line(std::string_view msg) {
  std::string line(kPageLogPrefix);
  line.append(msg);
  return line;
}

void append_diag_log(const Shell& app, const HostInfo& host, std::string_view msg) {
  write_diag_log(&app, host, page_log_line(msg));
}

}  // namespace vesk
