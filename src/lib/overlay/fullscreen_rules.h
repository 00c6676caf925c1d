// Full-screen detection: does another application fill the given monitor?
// A quick test trusts the notification state and the foreground window; a
// scan of the top-level windows applies the visibility, style, title, class,
// covering and caption rules and reports the first qualifying class name.
//
//   auto reason = fullscreen_reason(display, monitor, {main_handle, hub_handle});
//   if (reason) log("fullscreen_hide: " + *reason);
//
// Thread rules: no shared state; runs on the calling thread (the watcher).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/runtime/display_system.h"

namespace vesk {

inline constexpr int32_t kQuickTestTolerance = 16;
inline constexpr int32_t kScanTolerance = 2;

// Inclusive on all four edges, with `tolerance` pixels to spare on each.
bool covers_monitor(const ScreenRect& window, const ScreenRect& monitor, int32_t tolerance);
bool is_excluded_window_class(std::string_view class_name);

// "quns_fullscreen" from the quick test.
std::optional<std::string> quick_fullscreen_test(DisplaySystem& display,
                                                 const MonitorEntry& monitor,
                                                 const std::vector<NativeWindow>& own_windows);
// The class name when this window fills the monitor by the scan's rules.
std::optional<std::string> judge_scanned_window(WindowProbe& window, const MonitorEntry& monitor,
                                                const std::vector<NativeWindow>& own_windows);
std::optional<std::string> fullscreen_reason(DisplaySystem& display, const MonitorEntry& monitor,
                                             const std::vector<NativeWindow>& own_windows);

}  // namespace vesk
