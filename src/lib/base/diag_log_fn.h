// DiagLogFn: where the overlay control writes its diagnostic lines. The
// set-up step binds it to the real diagnostic log; tests collect the lines.
//
//   DiagLogFn log = [&](std::string_view line) { lines.emplace_back(line); };
//
// Thread rules: called from the main thread and the overlay watcher thread;
// the bound function must be safe for both. Never called under a cell lock.
#pragma once

#include <functional>
#include <string_view>

namespace vesk {

using DiagLogFn = std::function<void(std::string_view line)>;

}  // namespace vesk
