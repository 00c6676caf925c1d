// The standard reason phrase of an HTTP status, for the browser-source
// server's answers and the updater's download errors.
//
//   http_reason_phrase(404);   // "Not Found"
//
// Pure code, any thread.
#pragma once

#include <string_view>

namespace vesk {

// Empty for an unknown code.
std::string_view http_reason_phrase(long status);

}  // namespace vesk
