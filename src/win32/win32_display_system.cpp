#include "win32/win32_display_system.h"

// clang-format off
#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>
// clang-format on

#include <exception>

#include "lib/base/utf16_text.h"
#include "win32/win32_error_text.h"

namespace vesk {
namespace {

constexpr DWORD kDwmCloaked = 14;
constexpr std::size_t kDeviceNameUnits = 32;
constexpr int kClassNameUnits = 64;

HWND as_hwnd(NativeWindow window) {
  return reinterpret_cast<HWND>(window);
}

ScreenRect to_rect(const RECT& r) {
  return {r.left, r.top, r.right, r.bottom};
}

// The MONITORENUMPROC: appends at most one entry and never stops the walk.
BOOL CALLBACK collect_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM list_address) {
  try {
    MONITORINFOEXW info{};
    info.cbSize = sizeof(MONITORINFOEXW);
    if (!GetMonitorInfoW(monitor, &info))
      return TRUE;
    auto& list = *reinterpret_cast<std::vector<MonitorEntry>*>(list_address);
    MonitorEntry entry;
    entry.device_name =
        fixed_utf16_to_utf8(reinterpret_cast<const char16_t*>(info.szDevice), kDeviceNameUnits);
    entry.is_primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
    entry.monitor_rect = to_rect(info.rcMonitor);
    entry.work_rect = to_rect(info.rcWork);
    entry.width = static_cast<int32_t>(static_cast<uint32_t>(info.rcMonitor.right) -
                                       static_cast<uint32_t>(info.rcMonitor.left));
    entry.height = static_cast<int32_t>(static_cast<uint32_t>(info.rcMonitor.bottom) -
                                        static_cast<uint32_t>(info.rcMonitor.top));
    list.push_back(std::move(entry));
  } catch (...) {
    // Out of memory: the monitor is left out.
  }
  return TRUE;
}

class Win32Probe : public WindowProbe {
 public:
  explicit Win32Probe(HWND window) : m_window(window) {}
  NativeWindow handle() const override { return reinterpret_cast<NativeWindow>(m_window); }
  bool visible() override { return IsWindowVisible(m_window) != FALSE; }
  bool minimized() override { return IsIconic(m_window) != FALSE; }
  bool cloaked() override {
    DWORD value = 0;
    HRESULT hr = DwmGetWindowAttribute(m_window, kDwmCloaked, &value, sizeof value);
    return SUCCEEDED(hr) && value != 0;
  }
  uint32_t extended_styles() override {
    auto style = static_cast<DWORD>(GetWindowLongW(m_window, GWL_EXSTYLE));
    uint32_t out = 0;
    if (style & WS_EX_NOACTIVATE)
      out |= static_cast<uint32_t>(ExtendedStyle::NoActivate);
    if (style & WS_EX_TOOLWINDOW)
      out |= static_cast<uint32_t>(ExtendedStyle::ToolWindow);
    if (style & WS_EX_TRANSPARENT)
      out |= static_cast<uint32_t>(ExtendedStyle::Transparent);
    return out;
  }
  int32_t title_length() override { return GetWindowTextLengthW(m_window); }
  std::string class_name() override {
    wchar_t buffer[kClassNameUnits] = {};
    int count = GetClassNameW(m_window, buffer, kClassNameUnits);
    return utf8_from_wide(
        std::wstring_view(buffer, count > 0 ? static_cast<std::size_t>(count) : 0));
  }
  std::optional<ScreenRect> rect() override {
    RECT r{};
    if (!GetWindowRect(m_window, &r))
      return std::nullopt;
    return to_rect(r);
  }
  bool full_caption() override {
    auto style = static_cast<DWORD>(GetWindowLongW(m_window, GWL_STYLE));
    return (style & WS_CAPTION) == WS_CAPTION;
  }

 private:
  HWND m_window;
};

struct ScanContext {
  const WindowVisitor* visit;
  std::exception_ptr failure;
};

// The EnumWindows callback: nothing may be thrown into EnumWindows, so a
// failure stops the walk and is passed on once it has returned.
BOOL CALLBACK visit_window(HWND window, LPARAM context_address) {
  auto& context = *reinterpret_cast<ScanContext*>(context_address);
  try {
    Win32Probe probe(window);
    return (*context.visit)(probe) == ScanStep::Stop ? FALSE : TRUE;
  } catch (...) {
    context.failure = std::current_exception();
    return FALSE;
  }
}

class Win32Display : public DisplaySystem {
 public:
  std::vector<MonitorEntry> enumerate_monitors() override {
    std::vector<MonitorEntry> list;
    EnumDisplayMonitors(nullptr, nullptr, collect_monitor, reinterpret_cast<LPARAM>(&list));
    return list;
  }

  std::optional<MonitorRects> primary_monitor_rects() override {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof(MONITORINFO);
    if (!monitor || !GetMonitorInfoW(monitor, &info))
      return std::nullopt;
    return MonitorRects{to_rect(info.rcWork), to_rect(info.rcMonitor)};
  }

  std::optional<uint32_t> window_dpi(NativeWindow window) override {
    if (!IsWindow(as_hwnd(window)))
      return std::nullopt;
    return GetDpiForWindow(as_hwnd(window));
  }

  MoveOutcome set_window_pos_no_activate(NativeWindow window, int32_t x, int32_t y, int32_t width,
                                         int32_t height) override {
    HWND hwnd = as_hwnd(window);
    if (!IsWindow(hwnd))
      return MoveOutcome::NotNative;
    BOOL moved = SetWindowPos(hwnd, nullptr, x, y, width, height,
                              SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    LONG style = GetWindowLongW(hwnd, GWL_EXSTYLE);
    SetWindowLongW(hwnd, GWL_EXSTYLE, style | static_cast<LONG>(WS_EX_NOACTIVATE));
    return moved ? MoveOutcome::Moved : MoveOutcome::Failed;
  }

  std::optional<ClientPoint> cursor_in_client(NativeWindow window) override {
    HWND hwnd = as_hwnd(window);
    if (!IsWindow(hwnd))
      return std::nullopt;
    POINT point{};
    SetLastError(0);
    // A failure that leaves the last-error code at 0 counts as success.
    if (!GetCursorPos(&point) && GetLastError() != 0)
      return std::nullopt;
    if (!ScreenToClient(hwnd, &point))
      return std::nullopt;
    return ClientPoint{point.x, point.y};
  }

  std::optional<int> notification_state() override {
    QUERY_USER_NOTIFICATION_STATE state{};
    if (FAILED(SHQueryUserNotificationState(&state)))
      return std::nullopt;
    return static_cast<int>(state);
  }

  std::optional<NativeWindow> foreground_window() override {
    HWND window = GetForegroundWindow();
    if (!window)
      return std::nullopt;
    return reinterpret_cast<NativeWindow>(window);
  }

  std::optional<ScreenRect> window_rect(NativeWindow window) override {
    RECT r{};
    if (!GetWindowRect(as_hwnd(window), &r))
      return std::nullopt;
    return to_rect(r);
  }

  // Every window is visited: the rules read the rectangle after the cheaper
  // facts, so a filter here would cost more than it saves.
  void scan_top_level_windows(const WindowVisitor& visit,
                              const std::optional<CoverFilter>&) override {
    ScanContext context{&visit, nullptr};
    EnumWindows(visit_window, reinterpret_cast<LPARAM>(&context));  // FALSE also when stopped
    if (context.failure)
      std::rethrow_exception(context.failure);
  }
};

}  // namespace

std::unique_ptr<DisplaySystem> make_win32_display_system() {
  return std::make_unique<Win32Display>();
}

}  // namespace vesk
