// Error texts of the updater's download and of the Windows installer start,
// as pure functions so each platform and the tests share them.
//
//   return make_error(download_status_error(404));
//   // "`Download request failed with status: 404 Not Found`"
//
// Pure code, any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/update/limits.h"

namespace vesk {

// The download's error for a status outside 200 to 299, between backticks.
std::string download_status_error(long status);

// The German errors of a download cut short by its limits: an answer larger
// than allowed, a server that sends too slowly or not at all, one that sends
// too slowly on average, no connection in time.
std::string transfer_too_large_error(const TransferLimits& limits);
std::string transfer_too_slow_error(const TransferLimits& limits);
std::string transfer_below_average_rate_error(const TransferLimits& limits);
std::string transfer_total_timeout_error(const TransferLimits& limits);
std::string connect_timeout_error(const TransferLimits& limits);

// The error of a ShellExecuteW result of 32 or less. `os_error_text` gives
// the system's message for an error code (for 2, 3, 5, 8 and 11).
std::string shell_execute_error_text(intptr_t result,
                                     const std::function<std::string(int code)>& os_error_text);

}  // namespace vesk
