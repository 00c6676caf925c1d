// The diagnostic log: one plain-text line per event, appended to the
// per-computer file on the log share (when VESK_LOG_SHARE names one) and to
// `client.log` beside the store file (when the application-data folder can be
// named). Logging never fails towards its caller.
//
//   write_diag_log(&app, os.host, "STARTUP v=0.1.21 dock=bottom ...");
//
// Thread rules: any thread; no lock, nothing kept between calls.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/runtime/host_info.h"
#include "lib/runtime/shell.h"

namespace vesk {

inline constexpr std::string_view kUnknownHost = "unknown";
inline constexpr std::string_view kPageLogPrefix = "JS: ";
inline constexpr std::string_view kLocalLogFileName = "client.log";
inline constexpr std::string_view kShareProductFolder = "Vesk_Lumo_Lumo";
inline constexpr std::string_view kShareLogsFolder = "logs";

// "[<seconds>] [<host>] <message>\n"; the message is taken as it is.
std::string format_diag_line(int64_t unix_seconds, std::string_view host, std::string_view message);

// Whole seconds since the Unix epoch, truncated; 0 before the epoch.
int64_t unix_seconds_now();

// "client_<host>.log".
std::string share_log_file_name(std::string_view host);

// Appends the line for `message` to the share file and, when `app` is given,
// to `client.log`. Every error on the way is ignored.
void write_diag_log(const Shell* app, const HostInfo& host, std::string_view message);

// The line the page command `append_diag_log` writes: "JS: " + msg.
std::string page_log_line(std::string_view msg);

// The page command: writes `page_log_line(msg)`.
void append_diag_log(const Shell& app, const HostInfo& host, std::string_view msg);

}  // namespace vesk
