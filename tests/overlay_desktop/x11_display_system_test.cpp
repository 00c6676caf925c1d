// Runs inside tools/with-desktop.sh: real windows managed by openbox.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>

#include "lib/fullscreen_rules.h"
#include "lib/monitor_list.h"
#include "lib/overlay_placement.h"
#include "x11_display_system.h"

// Last: Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vesk {
namespace {

bool wait_until(const std::function<bool()>& done) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    if (done())
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

enum class Kind { Normal = 1, FullScreen, Dock };

// A real top-level window on the test's own X connection.
class TestWindow {
 public:
  TestWindow(Display* x, const char* class_name, Kind kind, int width, int height) : m_x(x) {
    m_window = XCreateSimpleWindow(x, DefaultRootWindow(x), 50, 50, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
    XClassHint hint{const_cast<char*>("vesk-test"), const_cast<char*>(class_name)};
    XSetClassHint(x, m_window, &hint);
    const char* title = "Vesk test window";
    XChangeProperty(x, m_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
    if (kind == Kind::FullScreen) {
      Atom state = atom("_NET_WM_STATE_FULLSCREEN");
      XChangeProperty(x, m_window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
    }
    if (kind == Kind::Dock) {
      Atom type = atom("_NET_WM_WINDOW_TYPE_DOCK");
      XChangeProperty(x, m_window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    XMapWindow(x, m_window);
    XFlush(x);
    // A window mapped while the window manager is still starting up can be
    // missed by it; mapping it again hands it over.
    for (int attempt = 0; attempt < 5 && !wait_for_client_list(std::chrono::seconds(1));
         ++attempt) {
      XUnmapWindow(x, m_window);
      XMapWindow(x, m_window);
      XFlush(x);
    }
  }
  bool wait_for_client_list(std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (in_client_list())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  ~TestWindow() {
    XDestroyWindow(m_x, m_window);
    XSync(m_x, False);
    // The next case starts once the window manager has let go of this one.
    wait_until([&] { return !in_client_list(); });
  }
  bool in_client_list() {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(m_x, DefaultRootWindow(m_x), atom("_NET_CLIENT_LIST"), 0, 4096, False,
                       XA_WINDOW, &type, &format, &count, &after, &data);
    bool found = false;
    auto* windows = reinterpret_cast<unsigned long*>(data);
    for (unsigned long i = 0; data && i < count; ++i)
      found = found || windows[i] == m_window;
    if (data)
      XFree(data);
    return found;
  }
  Window id() const { return m_window; }
  Atom atom(const char* name) { return XInternAtom(m_x, name, False); }

 private:
  Display* m_x;
  Window m_window;
};

class X11DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr) << "needs an X display (run inside tools/with-desktop.sh)";
    display = make_x11_display_system();
    ASSERT_NE(display, nullptr);
    // Windows mapped before the window manager runs stay unmanaged.
    Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
    ASSERT_TRUE(wait_until([&] {
      Atom type = 0;
      int format = 0;
      unsigned long count = 0, after = 0;
      unsigned char* data = nullptr;
      XGetWindowProperty(x, DefaultRootWindow(x), check, 0, 1, False, AnyPropertyType, &type,
                         &format, &count, &after, &data);
      if (data)
        XFree(data);
      return count == 1;
    }));
  }
  void TearDown() override {
    if (x)
      XCloseDisplay(x);
  }
  MonitorEntry monitor() {
    auto m = resolve_target_monitor(*display, "primary");
    EXPECT_TRUE(m);
    return m.value_or(MonitorEntry{});
  }
  bool managed(Window w) {
    bool found = false;
    display->scan_top_level_windows(
        [&](WindowProbe& probe) {
          found = probe.handle() == w && probe.visible();
          return found ? ScanStep::Stop : ScanStep::Continue;
        },
        std::nullopt);
    return found;
  }
  std::optional<std::string> scanned_reason(std::vector<NativeWindow> own) {
    std::optional<std::string> reason;
    auto m = monitor();
    display->scan_top_level_windows(
        [&](WindowProbe& probe) {
          reason = judge_scanned_window(probe, m, own);
          return reason ? ScanStep::Stop : ScanStep::Continue;
        },
        std::nullopt);
    return reason;
  }

  Display* x = nullptr;
  std::unique_ptr<DisplaySystem> display;
};

TEST_F(X11DisplayTest, MonitorsFromTheXvfbScreen) {
  auto monitors = list_monitors(*display);
  ASSERT_FALSE(monitors.empty());
  const auto& m = monitors.front();
  EXPECT_TRUE(m.is_primary);
  EXPECT_FALSE(m.device_name.empty());
  EXPECT_EQ(m.width, DisplayWidth(x, DefaultScreen(x)));
  EXPECT_EQ(m.height, DisplayHeight(x, DefaultScreen(x)));
  EXPECT_LE(m.work_rect.bottom, m.monitor_rect.bottom);
  EXPECT_EQ(resolve_target_monitor(*display, " " + m.device_name + " ")->device_name,
            m.device_name);
}

TEST_F(X11DisplayTest, WorkAreaFollowsNetWorkarea) {
  Window root = DefaultRootWindow(x);
  long area[4] = {0, 0, DisplayWidth(x, 0), DisplayHeight(x, 0) - 40};
  Atom workarea = XInternAtom(x, "_NET_WORKAREA", False);
  XChangeProperty(x, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(x, False);
  auto m = monitor();
  area[3] = DisplayHeight(x, 0);  // back to a monitor without a taskbar for the other cases
  XChangeProperty(x, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(x, False);
  EXPECT_EQ(m.work_rect.bottom, DisplayHeight(x, 0) - 40);
  EXPECT_EQ(m.monitor_rect.bottom, DisplayHeight(x, 0));
}

TEST_F(X11DisplayTest, FullScreenWindowIsReportedWithItsClassName) {
  TestWindow game(x, "VeskFullscreenGame", Kind::FullScreen, 300, 200);
  ASSERT_TRUE(wait_until([&] { return managed(game.id()); }));
  ASSERT_TRUE(wait_until([&] { return scanned_reason({}).has_value(); }));
  EXPECT_EQ(scanned_reason({}), "VeskFullscreenGame");
  // Listed as an own window it never counts, by either test.
  EXPECT_FALSE(scanned_reason({game.id()}));
  auto reason = fullscreen_reason(*display, monitor(), {});
  ASSERT_TRUE(reason);
  EXPECT_TRUE(*reason == "quns_fullscreen" || *reason == "VeskFullscreenGame") << *reason;
  EXPECT_FALSE(fullscreen_reason(*display, monitor(), {game.id()}));
}

TEST_F(X11DisplayTest, QuickTestFromTheActiveWindow) {
  TestWindow game(x, "VeskQuick", Kind::FullScreen, 300, 200);
  ASSERT_TRUE(wait_until([&] { return display->foreground_window() == NativeWindow{game.id()}; }));
  EXPECT_EQ(display->notification_state(), kNotificationFullScreenD3d);
  // The window manager resizes it to the screen soon after it maps it.
  EXPECT_TRUE(
      wait_until([&] { return quick_fullscreen_test(*display, monitor(), {}).has_value(); }));
  EXPECT_EQ(quick_fullscreen_test(*display, monitor(), {}), "quns_fullscreen");
  EXPECT_EQ(quick_fullscreen_test(*display, monitor(), {game.id()}), std::nullopt);
}

TEST_F(X11DisplayTest, OrdinaryAndDockWindowsAreNotReported) {
  TestWindow editor(x, "VeskEditor", Kind::Normal, 400, 300);
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  TestWindow dock(x, "VeskDock", Kind::Dock, width, height);
  // Captioned and as large as the screen, on a monitor without a taskbar.
  TestWindow big(x, "VeskBigEditor", Kind::Normal, width, height);
  ASSERT_TRUE(
      wait_until([&] { return managed(editor.id()) && managed(dock.id()) && managed(big.id()); }));
  EXPECT_EQ(scanned_reason({}), std::nullopt);
  EXPECT_EQ(display->notification_state(), kNotificationAcceptsNotifications);
  EXPECT_EQ(fullscreen_reason(*display, monitor(), {}), std::nullopt);
}

TEST_F(X11DisplayTest, ClosedFullScreenWindowIsGone) {
  {
    TestWindow game(x, "VeskShortGame", Kind::FullScreen, 300, 200);
    ASSERT_TRUE(wait_until([&] { return scanned_reason({}).has_value(); }));
  }
  EXPECT_TRUE(wait_until([&] { return !fullscreen_reason(*display, monitor(), {}); }));
}

TEST_F(X11DisplayTest, CursorDpiAndWindowRect) {
  TestWindow game(x, "VeskCursor", Kind::FullScreen, 300, 200);
  ASSERT_TRUE(wait_until([&] {
    auto r = display->window_rect(game.id());
    return r && r->left == 0 && r->top == 0;
  }));
  XWarpPointer(x, None, DefaultRootWindow(x), 0, 0, 0, 0, 120, 80);
  XSync(x, False);
  auto cursor = display->cursor_in_client(game.id());
  ASSERT_TRUE(cursor);
  EXPECT_EQ(cursor->x, 120);
  EXPECT_EQ(cursor->y, 80);
  EXPECT_FALSE(display->window_dpi(game.id()));  // the shell's scale factor counts
  EXPECT_FALSE(display->cursor_in_client(0x7ffffff));
  EXPECT_EQ(display->set_window_pos_no_activate(game.id(), 0, 0, 10, 10), MoveOutcome::NotNative);
}

// What one watcher tick asks: the target monitor, then the full-screen test.
std::optional<std::string> tick_reason(DisplaySystem& display) {
  auto monitor = resolve_target_monitor(display, "primary");
  if (!monitor)
    return std::string("no monitor");
  return fullscreen_reason(display, *monitor, {});
}

// The scan alone, without the quick test that reads the active window.
std::optional<std::string> scan_reason(DisplaySystem& display) {
  auto monitor = resolve_target_monitor(display, "primary");
  std::optional<std::string> reason;
  display.scan_top_level_windows(
      [&](WindowProbe& probe) {
        reason = judge_scanned_window(probe, monitor.value_or(MonitorEntry{}), {});
        return reason ? ScanStep::Stop : ScanStep::Continue;
      },
      CoverFilter{monitor.value_or(MonitorEntry{}).monitor_rect, kScanTolerance});
  return reason;
}

// A display that has cached everything long before (and never refreshes on a
// timer) must answer on its next call as a fresh one that reads everything.
// The fresh one is asked first: its round trips take longer than the
// server's delivery of the change's events to the cached one.
TEST_F(X11DisplayTest, CacheSeesChangesOnTheNextTick) {
  auto cached = make_x11_display_system(nullptr, std::chrono::hours(1));
  ASSERT_NE(cached, nullptr);
  auto fresh_reason = [] { return tick_reason(*make_x11_display_system()); };
  TestWindow editor(x, "VeskCacheEditor", Kind::Normal, 400, 300);
  ASSERT_TRUE(wait_until([&] { return managed(editor.id()); }));
  EXPECT_EQ(tick_reason(*cached), std::nullopt);
  auto before = list_monitors(*cached);
  ASSERT_FALSE(before.empty());

  {
    TestWindow game(x, "VeskCacheGame", Kind::FullScreen, 300, 200);
    ASSERT_TRUE(wait_until([&] { return fresh_reason().has_value(); }));
    auto reason = tick_reason(*cached);
    ASSERT_TRUE(reason);
    EXPECT_TRUE(*reason == "quns_fullscreen" || *reason == "VeskCacheGame") << *reason;
    EXPECT_EQ(scan_reason(*cached), "VeskCacheGame");
  }
  // Closed (the destructor waits until the window manager let go of it).
  EXPECT_EQ(fresh_reason(), std::nullopt);
  EXPECT_EQ(tick_reason(*cached), std::nullopt);
  EXPECT_EQ(scan_reason(*cached), std::nullopt);

  // A known window that turns full-screen: only its own events say so.
  Atom wm_state = XInternAtom(x, "_NET_WM_STATE", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = editor.id();
  request.xclient.message_type = wm_state;
  request.xclient.format = 32;
  request.xclient.data.l[0] = 1;  // add
  request.xclient.data.l[1] = static_cast<long>(XInternAtom(x, "_NET_WM_STATE_FULLSCREEN", False));
  request.xclient.data.l[3] = 1;
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  XSync(x, False);
  ASSERT_TRUE(wait_until([&] { return fresh_reason().has_value(); }));
  EXPECT_EQ(tick_reason(*cached), fresh_reason());
  EXPECT_EQ(scan_reason(*cached), "VeskCacheEditor");
  request.xclient.data.l[0] = 0;  // remove
  XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &request);
  XSync(x, False);
  ASSERT_TRUE(wait_until([&] { return !fresh_reason().has_value(); }));
  EXPECT_EQ(tick_reason(*cached), std::nullopt);
  EXPECT_EQ(scan_reason(*cached), std::nullopt);

  // A taskbar appears: the work area shrinks.
  Window root = DefaultRootWindow(x);
  long area[4] = {0, 0, DisplayWidth(x, 0), DisplayHeight(x, 0) - 40};
  Atom workarea = XInternAtom(x, "_NET_WORKAREA", False);
  XChangeProperty(x, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(x, False);
  auto expected = list_monitors(*make_x11_display_system());
  auto after = list_monitors(*cached);
  area[3] = DisplayHeight(x, 0);
  XChangeProperty(x, root, workarea, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(area), 4);
  XSync(x, False);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(after.front().work_rect.bottom, DisplayHeight(x, 0) - 40);
  EXPECT_EQ(list_monitors(*make_x11_display_system()), before);
  EXPECT_EQ(list_monitors(*cached), before);
}

}  // namespace
}  // namespace vesk
