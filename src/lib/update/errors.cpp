#include "lib/update/errors.h"

#include <utility>

namespace vesk {

std::string_view http_reason_phrase(long status) {
  static constexpr std::pair<long, std::string_view> kPhrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {102, "Processing"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {207, "Multi-Status"},
      {208, "Already Reported"},
      {226, "IM Used"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const auto& [code, phrase] : kPhrases)
    if (code == status)
      return phrase;
  return {};
}

std::string download_status_error(long status) {
  std::string_view phrase = http_reason_phrase(status);
  return "`Download request failed with status: " + std::to_string(status) + " " +
         std::string(phrase.empty() ? "<unknown status code>" : phrase) + "`";
}

namespace {

std::string bytes_text(size_t bytes) {
  if (bytes >= kMiB && bytes % kMiB == 0)
    return std::to_string(bytes / kMiB) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0)
    return std::to_string(bytes / 1024) + " kB";
  return std::to_string(bytes) + " Bytes";
}

std::string seconds_text(std::chrono::seconds seconds) {
  return std::to_string(seconds.count()) + " s";
}

}  // namespace

std::string transfer_too_large_error(const TransferLimits& limits) {
  return "Die Antwort des Update-Servers ist größer als " + bytes_text(limits.max_body_bytes) +
         "; die Übertragung wurde abgebrochen.";
}

std::string transfer_too_slow_error(const TransferLimits& limits) {
  return "Der Update-Server sendet zu langsam (weniger als " +
         bytes_text(limits.low_speed_bytes_per_second) + "/s über " +
         seconds_text(limits.low_speed_window) + "); die Übertragung wurde abgebrochen.";
}

std::string transfer_total_timeout_error(const TransferLimits& limits) {
  return "Der Update-Server hat nicht innerhalb von " +
         seconds_text(limits.total_timeout.value_or(std::chrono::seconds(0))) + " geantwortet.";
}

std::string connect_timeout_error(const TransferLimits& limits) {
  return "Keine Verbindung zum Update-Server innerhalb von " +
         seconds_text(limits.connect_timeout) + ".";
}

std::string shell_execute_error_text(intptr_t result,
                                     const std::function<std::string(int code)>& os_error_text) {
  switch (result) {
    case 0:
      return "the system is out of memory or resources";
    case 2:
    case 3:
    case 5:
    case 8:
    case 11: {
      int code = static_cast<int>(result);
      return os_error_text(code) + " (os error " + std::to_string(code) + ")";
    }
    case 26:
      return "a sharing violation occurred";
    case 27:
    case 31:
      return "no application is associated with the installer";
    case 28:
    case 29:
    case 30:
      return "the DDE transaction failed";
    case 32:
      return "the specified DLL was not found";
    default:
      return "ShellExecuteW failed with code " + std::to_string(result);
  }
}

}  // namespace vesk
