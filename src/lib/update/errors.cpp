#include "lib/update/errors.h"

#include "lib/base/http_reason_phrase.h"

namespace vesk {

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

std::string transfer_below_average_rate_error(const TransferLimits& limits) {
  return "Der Update-Server sendet zu langsam (im Mittel weniger als " +
         bytes_text(limits.min_average_bytes_per_second) +
         "/s); die Übertragung wurde abgebrochen.";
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
