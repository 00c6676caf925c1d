#include "lib/store/diag_log.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "lib/base/json_text.h"

namespace vesk {
namespace {

// One open, one write of the whole line, one close; nothing reported.
void append_line(const std::filesystem::path& file, const std::string& line) {
  try {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    if (!out)
      return;
    out.write(line.data(), static_cast<std::streamsize>(line.size()));
  } catch (const std::exception&) {
  }
}

}  // namespace

std::string format_diag_line(int64_t unix_seconds, std::string_view host,
                             std::string_view message) {
  std::string line;
  line.reserve(host.size() + message.size() + 32);
  line.push_back('[');
  line.append(std::to_string(unix_seconds));
  line.append("] [");
  line.append(host);
  line.append("] ");
  line.append(message);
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
  std::string host_name = host.computer_name().value_or(std::string(kUnknownHost));
  std::string line = format_diag_line(unix_seconds_now(), host_name, message);

  if (auto share_root = host.log_share_root()) {
    auto folder =
        *share_root / path_from_utf8(kShareProductFolder) / path_from_utf8(kShareLogsFolder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error)
      append_line(folder / path_from_utf8(share_log_file_name(host_name)), line);
  }

  if (app == nullptr)
    return;
  auto data_dir = app->app_data_dir();
  if (!data_dir)
    return;
  std::error_code ignored;
  std::filesystem::create_directories(*data_dir, ignored);
  append_line(*data_dir / path_from_utf8(kLocalLogFileName), line);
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
