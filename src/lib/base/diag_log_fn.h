// DiagLogFn: where the overlay control and the store file write their
// diagnostic lines. The set-up step and the commands bind it to the real
// diagnostic log; tests collect the lines.
//
//   DiagLogFn log = [&](std::string_view line) { lines.emplace_back(line); };
//
// Thread rules: called from the main thread, the overlay watcher thread and
// the in-order thread (the store file's work); the bound function must be
// safe for all three. Never called under a cell lock.
#pragma once

#include <functional>
#include <string_view>

namespace vesk {

using DiagLogFn = std::function<void(std::string_view line)>;

}  // namespace vesk
