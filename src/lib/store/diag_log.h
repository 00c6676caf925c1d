// The diagnostic log: one plain-text line per event, appended to the
// per-computer file on the log share (when VESK_LOG_SHARE names one) and to
// `client.log` beside the store file (when the application-data folder can be
// named). Logging never fails towards its caller; a file it cannot write is
// said once on standard error (log_write_failures.h).
//
//   write_diag_log(&app, os.host, "STARTUP v=0.1.21 dock=bottom ...");
//
// The program hands its lines to a writer thread (diag_log_queue.h), which
// calls `write_diag_log` with the time each line was handed over.
//
// Thread rules: any thread; no lock, nothing kept between calls but which
// files were reported as unwritable.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/runtime/host_info.h"
#include "lib/runtime/shell.h"
#include "lib/store/log_write_failures.h"

namespace vesk {

inline constexpr std::string_view kUnknownHost = "unknown";
inline constexpr std::string_view kPageLogPrefix = "JS: ";
inline constexpr std::string_view kLocalLogFileName = "client.log";
inline constexpr std::string_view kShareProductFolder = "Vesk_Lumo_Lumo";
inline constexpr std::string_view kShareLogsFolder = "logs";

// The message as one line of the log: control characters (line feed,
// carriage return, escape, the other C0 and C1 controls and DEL) and bytes
// that are not UTF-8 are written as escapes (`\n`, `\r`, `\t`, `\x1b`,
// `\u009b`, `\xff`), so no text, a page's least of all, can start a line of
// its own or steer a terminal. Everything else stays as it is.
std::string escape_log_message(std::string_view message);

// "[<seconds>] [<host>] <message>\n" with the message escaped.
std::string format_diag_line(int64_t unix_seconds, std::string_view host, std::string_view message);

// Whole seconds since the Unix epoch, truncated; 0 before the epoch.
int64_t unix_seconds_now();

// "client_<host>.log".
std::string share_log_file_name(std::string_view host);

// Appends the line for `message`, stamped `unix_seconds` (the moment it
// happened), to the share file and, when `app` is given, to `client.log`.
// A file the line cannot reach is noted in `failures` (standard error when
// not given); nothing fails towards the caller.
void write_diag_log(const Shell* app, const HostInfo& host, int64_t unix_seconds,
                    std::string_view message);
void write_diag_log(const Shell* app, const HostInfo& host, int64_t unix_seconds,
                    std::string_view message, LogWriteFailures& failures);
// The same, stamped now.
void write_diag_log(const Shell* app, const HostInfo& host, std::string_view message);

// The line the page command `append_diag_log` writes: "JS: " + msg.
std::string page_log_line(std::string_view msg);

// The page command: writes `page_log_line(msg)`.
void append_diag_log(const Shell& app, const HostInfo& host, std::string_view msg);

}  // namespace vesk
