// Runs under Wine with Xvfb: real windows created with CreateWindowExW.
#include <gtest/gtest.h>

#include "lib/overlay/fullscreen_rules.h"
#include "lib/overlay/monitor_list.h"
#include "lib/overlay/placement.h"
#include "win32/win32_display_system.h"

// clang-format off
#include <windows.h>
// clang-format on

namespace vesk {
namespace {

constexpr wchar_t kClass[] = L"VeskTestFullscreen";

void register_class() {
  static bool done = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClass;
    return RegisterClassW(&wc) != 0;
  }();
  ASSERT_TRUE(done);
}

// A top-level window covering `r` with the given style, destroyed at the end.
class TestWindow {
 public:
  TestWindow(DWORD style, const ScreenRect& r) {
    register_class();
    m_window =
        CreateWindowExW(0, kClass, L"Vesk test", style, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
    SetWindowPos(m_window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ~TestWindow() { DestroyWindow(m_window); }
  NativeWindow handle() const { return reinterpret_cast<NativeWindow>(m_window); }
  HWND hwnd() const { return m_window; }

 private:
  HWND m_window;
};

class Win32DisplayTest : public ::testing::Test {
 protected:
  std::unique_ptr<DisplaySystem> display = make_win32_display_system();
  MonitorEntry primary() {
    auto m = resolve_target_monitor(*display, "primary");
    EXPECT_TRUE(m);
    return m.value_or(MonitorEntry{});
  }
};

TEST_F(Win32DisplayTest, MonitorListHasThePrimaryWithDeviceName) {
  auto monitors = list_monitors(*display);
  ASSERT_FALSE(monitors.empty());
  EXPECT_TRUE(monitors.front().is_primary);
  EXPECT_EQ(monitors.front().device_name.rfind("\\\\.\\DISPLAY", 0), 0u)
      << monitors.front().device_name;
  EXPECT_EQ(monitors.front().width, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_TRUE(display->primary_monitor_rects());
}

TEST_F(Win32DisplayTest, BorderlessWindowCoveringTheMonitorIsReported) {
  auto m = primary();
  TestWindow game(WS_POPUP | WS_VISIBLE, m.monitor_rect);
  EXPECT_EQ(fullscreen_reason(*display, m, {}), "VeskTestFullscreen");
  EXPECT_EQ(fullscreen_reason(*display, m, {game.handle()}), std::nullopt);  // own window
}

TEST_F(Win32DisplayTest, CaptionedWindowOnMonitorWithoutTaskbarIsNot) {
  auto m = primary();
  ASSERT_EQ(m.work_rect, m.monitor_rect) << "needs a monitor without a taskbar";
  TestWindow editor(WS_OVERLAPPEDWINDOW | WS_VISIBLE, m.monitor_rect);
  EXPECT_EQ(fullscreen_reason(*display, m, {}), std::nullopt);
  // With a taskbar (a smaller work area) the same window reaches over it and counts.
  MonitorEntry with_taskbar = m;
  with_taskbar.work_rect.bottom -= 40;
  EXPECT_EQ(fullscreen_reason(*display, with_taskbar, {}), "VeskTestFullscreen");
}

TEST_F(Win32DisplayTest, ToolAndSmallWindowsAreNot) {
  auto m = primary();
  TestWindow small(WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
  EXPECT_EQ(fullscreen_reason(*display, m, {}), std::nullopt);
  TestWindow tool(WS_POPUP | WS_VISIBLE, m.monitor_rect);
  SetWindowLongW(tool.hwnd(), GWL_EXSTYLE, WS_EX_TOOLWINDOW);
  EXPECT_EQ(fullscreen_reason(*display, m, {}), std::nullopt);
}

TEST_F(Win32DisplayTest, MoveWithoutActivationDpiAndCursor) {
  TestWindow overlay(WS_POPUP | WS_VISIBLE, {0, 0, 300, 200});
  EXPECT_EQ(display->set_window_pos_no_activate(overlay.handle(), 10, 20, 400, 300),
            MoveOutcome::Moved);
  RECT r{};
  GetWindowRect(overlay.hwnd(), &r);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_NE(GetWindowLongW(overlay.hwnd(), GWL_EXSTYLE) & WS_EX_NOACTIVATE, 0);
  EXPECT_EQ(display->window_dpi(overlay.handle()), 96u);
  EXPECT_EQ(display->window_dpi(0), std::nullopt);
  EXPECT_EQ(display->set_window_pos_no_activate(0, 0, 0, 1, 1), MoveOutcome::NotNative);
  SetCursorPos(50, 60);
  auto cursor = display->cursor_in_client(overlay.handle());
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, 40);
  EXPECT_EQ(cursor->y, 40);
}

}  // namespace
}  // namespace vesk
