#include "lib/overlay/fullscreen_rules.h"

#include <algorithm>

namespace vesk {
namespace {

constexpr std::string_view kExcludedClasses[] = {
    "Progman",
    "WorkerW",
    "Shell_TrayWnd",
    "Shell_SecondaryTrayWnd",
    "CEF-OSC-WIDGET",
    "EdgeUiInputWndClass",
    "DummyDWMListenerWindow",
    "Windows.UI.Core.CoreWindow",
};

constexpr uint32_t kExcludingStyles = static_cast<uint32_t>(ExtendedStyle::NoActivate) |
                                      static_cast<uint32_t>(ExtendedStyle::ToolWindow) |
                                      static_cast<uint32_t>(ExtendedStyle::Transparent);

bool is_own(NativeWindow window, const std::vector<NativeWindow>& own_windows) {
  return std::find(own_windows.begin(), own_windows.end(), window) != own_windows.end();
}

int64_t widen(int32_t v) {
  return v;
}

}  // namespace

bool covers_monitor(const ScreenRect& r, const ScreenRect& m, int32_t t) {
  // 64-bit sums so that a tolerance never wraps at the edges of the range.
  return widen(r.left) <= widen(m.left) + t && widen(r.top) <= widen(m.top) + t &&
         widen(r.right) >= widen(m.right) - t && widen(r.bottom) >= widen(m.bottom) - t;
}

bool is_excluded_window_class(std::string_view class_name) {
  return std::find(std::begin(kExcludedClasses), std::end(kExcludedClasses), class_name) !=
         std::end(kExcludedClasses);
}

std::optional<std::string> quick_fullscreen_test(DisplaySystem& display,
                                                 const MonitorEntry& monitor,
                                                 const std::vector<NativeWindow>& own_windows) {
  auto state = display.notification_state();
  if (!state || (*state != kNotificationBusy && *state != kNotificationFullScreenD3d &&
                 *state != kNotificationPresentation))
    return std::nullopt;
  auto foreground = display.foreground_window();
  if (!foreground || *foreground == 0 || is_own(*foreground, own_windows))
    return std::nullopt;
  auto rect = display.window_rect(*foreground);
  if (!rect || !covers_monitor(*rect, monitor.monitor_rect, kQuickTestTolerance))
    return std::nullopt;
  return std::string("quns_fullscreen");
}

std::optional<std::string> judge_scanned_window(WindowProbe& window, const MonitorEntry& monitor,
                                                const std::vector<NativeWindow>& own_windows) {
  if (is_own(window.handle(), own_windows))
    return std::nullopt;
  if (!window.visible() || window.minimized() || window.cloaked())
    return std::nullopt;
  if ((window.extended_styles() & kExcludingStyles) != 0)
    return std::nullopt;
  if (window.title_length() == 0)
    return std::nullopt;
  std::string class_name = window.class_name();
  if (is_excluded_window_class(class_name))
    return std::nullopt;
  auto rect = window.rect();
  if (!rect || !covers_monitor(*rect, monitor.monitor_rect, kScanTolerance))
    return std::nullopt;
  if (monitor.work_rect == monitor.monitor_rect && window.full_caption())
    return std::nullopt;
  return class_name;
}

std::optional<std::string> fullscreen_reason(DisplaySystem& display, const MonitorEntry& monitor,
                                             const std::vector<NativeWindow>& own_windows) {
  if (auto quick = quick_fullscreen_test(display, monitor, own_windows))
    return quick;
  std::optional<std::string> result;
  display.scan_top_level_windows(
      [&](WindowProbe& window) {
        result = judge_scanned_window(window, monitor, own_windows);
        return result ? ScanStep::Stop : ScanStep::Continue;
      },
      CoverFilter{monitor.monitor_rect, kScanTolerance});
  return result;
}

}  // namespace vesk
