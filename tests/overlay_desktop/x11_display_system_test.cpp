// Runs inside tools/with-desktop.sh: real windows managed by openbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/overlay/fullscreen_rules.h"
#include "lib/overlay/monitor_list.h"
#include "lib/overlay/placement.h"
#include "linux/x11_display_system.h"
#include "wait_until.h"

// Last: Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrandr.h>

namespace vesk {
namespace {

using testing::wait_until;

// Borderless: the client turns the window manager's decorations off.
enum class Kind { Normal = 1, FullScreen, Dock, Borderless, BorderlessFullScreen };

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the inclusive start
// and end of each along its edge.
using Strut = std::vector<long>;

// A real top-level window on the test's own X connection.
class TestWindow {
 public:
  TestWindow(Display* x, const char* class_name, Kind kind, int width, int height,
             const Strut& strut = {})
      : m_x(x) {
    m_window = XCreateSimpleWindow(x, DefaultRootWindow(x), 50, 50, static_cast<unsigned>(width),
                                   static_cast<unsigned>(height), 0, 0, 0);
    XClassHint hint{const_cast<char*>("vesk-test"), const_cast<char*>(class_name)};
    XSetClassHint(x, m_window, &hint);
    const char* title = "Vesk test window";
    XChangeProperty(x, m_window, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title), static_cast<int>(strlen(title)));
    if (kind == Kind::FullScreen || kind == Kind::BorderlessFullScreen) {
      Atom state = atom("_NET_WM_STATE_FULLSCREEN");
      XChangeProperty(x, m_window, atom("_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&state), 1);
    }
    if (kind == Kind::Borderless || kind == Kind::BorderlessFullScreen) {
      long hints[5] = {1L << 1, 0, 0, 0, 0};  // the decorations count, and there are none
      XChangeProperty(x, m_window, atom("_MOTIF_WM_HINTS"), atom("_MOTIF_WM_HINTS"), 32,
                      PropModeReplace, reinterpret_cast<unsigned char*>(hints), 5);
    }
    if (kind == Kind::Dock) {
      Atom type = atom("_NET_WM_WINDOW_TYPE_DOCK");
      XChangeProperty(x, m_window, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&type), 1);
    }
    if (!strut.empty()) {
      // Twelve values: the full form; four: the older one for whole edges.
      const char* name = strut.size() == 12 ? "_NET_WM_STRUT_PARTIAL" : "_NET_WM_STRUT";
      XChangeProperty(x, m_window, atom(name), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(strut.data()),
                      static_cast<int>(strut.size()));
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

enum class Pixels { Drawn = 1, NoneToDraw };

// A window the window manager never sees (override-redirect), as many games
// and video players make their full-screen windows; an input-only one is what
// window managers put over the screen as a guard or an input catcher.
class OverrideWindow {
 public:
  OverrideWindow(Display* x, const char* class_name, int left, int top, int width, int height,
                 Pixels pixels = Pixels::Drawn, Window parent = 0)
      : m_x(x) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const bool drawn = pixels == Pixels::Drawn;
    m_window = XCreateWindow(x, parent ? parent : DefaultRootWindow(x), left, top,
                             static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                             drawn ? CopyFromParent : 0, drawn ? InputOutput : InputOnly,
                             CopyFromParent, CWOverrideRedirect, &attributes);
    if (class_name) {
      XClassHint hint{const_cast<char*>("vesk-test"), const_cast<char*>(class_name)};
      XSetClassHint(x, m_window, &hint);
    }
    XStoreName(x, m_window, "Vesk override window");
    XMapRaised(x, m_window);
    XSync(x, False);
  }
  ~OverrideWindow() {
    XDestroyWindow(m_x, m_window);
    XSync(m_x, False);
  }
  Window id() const { return m_window; }
  void set_strut(const Strut& strut) {
    XChangeProperty(m_x, m_window, XInternAtom(m_x, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(strut.data()),
                    static_cast<int>(strut.size()));
    XSync(m_x, False);
  }

 private:
  Display* m_x;
  Window m_window;
};

struct MonitorSpec {
  std::string name;
  ScreenRect rect;
};

enum class FirstMonitor { Plain = 1, Primary };

// Monitors set with XRandR for one case, as `xrandr --setmonitor` sets them;
// the first one carries the screen's output and so takes the place of the
// automatic monitor. The destructor brings the automatic monitor back.
class MonitorLayout {
 public:
  MonitorLayout(Display* x, const std::vector<MonitorSpec>& specs,
                FirstMonitor first = FirstMonitor::Plain)
      : m_x(x) {
    Window root = DefaultRootWindow(x);
    XRRScreenResources* resources = XRRGetScreenResources(x, root);
    if (resources && resources->noutput > 0)
      m_output = resources->outputs[0];
    if (resources)
      XRRFreeScreenResources(resources);
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const MonitorSpec& spec = specs[i];
      XRRMonitorInfo* info = XRRAllocateMonitor(x, i == 0 && m_output ? 1 : 0);
      info->name = XInternAtom(x, spec.name.c_str(), False);
      info->primary = i == 0 && first == FirstMonitor::Primary;
      info->x = spec.rect.left;
      info->y = spec.rect.top;
      info->width = spec.rect.right - spec.rect.left;
      info->height = spec.rect.bottom - spec.rect.top;
      info->mwidth = info->width / 4;
      info->mheight = info->height / 4;
      if (info->noutput == 1)
        info->outputs[0] = m_output;
      XRRSetMonitor(x, root, info);
      m_names.push_back(info->name);
      XRRFreeMonitors(info);
    }
    XSync(x, False);
  }
  ~MonitorLayout() {
    for (Atom name : m_names)
      XRRDeleteMonitor(m_x, DefaultRootWindow(m_x), name);
    XSync(m_x, False);
  }

 private:
  Display* m_x;
  RROutput m_output = 0;
  std::vector<Atom> m_names;
};

// The 32-bit items of a property of the root window.
std::vector<long> root_property(Display* x, Atom atom, Atom type) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(x, DefaultRootWindow(x), atom, 0, 4096, False, type, &actual, &format, &count,
                     &after, &data);
  std::vector<long> values;
  for (unsigned long i = 0; data && i < count; ++i)
    values.push_back(reinterpret_cast<long*>(data)[i]);
  if (data)
    XFree(data);
  return values;
}

bool root_has_property(Display* x, Atom atom) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  XGetWindowProperty(x, DefaultRootWindow(x), atom, 0, 0, False, AnyPropertyType, &actual, &format,
                     &count, &after, &data);
  if (data)
    XFree(data);
  return actual != 0;
}

void set_root_property(Display* x, Atom atom, Atom type, const std::vector<long>& values) {
  XChangeProperty(x, DefaultRootWindow(x), atom, type, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(values.data()),
                  static_cast<int>(values.size()));
  XSync(x, False);
}

// A property of the root window that a case writes as the window manager
// would: its value as it was comes back when the case ends.
class SavedRootProperty {
 public:
  SavedRootProperty(Display* x, const char* name, Atom type)
      : m_x(x),
        m_atom(XInternAtom(x, name, False)),
        m_type(type),
        m_saved(root_property(x, m_atom, type)),
        m_was_there(root_has_property(x, m_atom)) {}
  ~SavedRootProperty() {
    if (m_was_there)
      set_root_property(m_x, m_atom, m_type, m_saved);
    else
      remove();
  }

  const std::vector<long>& saved() const { return m_saved; }
  std::vector<long> now() const { return root_property(m_x, m_atom, m_type); }
  void set(const std::vector<long>& values) const {
    set_root_property(m_x, m_atom, m_type, values);
  }
  void remove() const {
    XDeleteProperty(m_x, DefaultRootWindow(m_x), m_atom);
    XSync(m_x, False);
  }

 private:
  Display* m_x;
  Atom m_atom;
  Atom m_type;
  std::vector<long> m_saved;
  bool m_was_there;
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
  // Xvfb flags no output as primary, and neither does the list.
  EXPECT_FALSE(m.is_primary);
  EXPECT_EQ(resolve_target_monitor(*display, "primary"), m);
  EXPECT_FALSE(m.device_name.empty());
  EXPECT_EQ(m.width, DisplayWidth(x, DefaultScreen(x)));
  EXPECT_EQ(m.height, DisplayHeight(x, DefaultScreen(x)));
  EXPECT_LE(m.work_rect.bottom, m.monitor_rect.bottom);
  EXPECT_EQ(resolve_target_monitor(*display, " " + m.device_name + " ")->device_name,
            m.device_name);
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

// A game's borderless window as large as the screen, on a monitor without a
// taskbar, is reported whether or not it is in the full-screen state.
TEST_F(X11DisplayTest, BorderlessWindowOverTheScreenIsReported) {
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  for (Kind kind : {Kind::Borderless, Kind::BorderlessFullScreen}) {
    TestWindow game(x, "VeskBorderless", kind, width, height);
    ASSERT_TRUE(wait_until([&] { return managed(game.id()); }));
    EXPECT_TRUE(wait_until([&] { return scanned_reason({}) == "VeskBorderless"; }))
        << "kind " << static_cast<int>(kind);
  }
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
  int height = DisplayHeight(x, 0);
  std::vector<MonitorEntry> after, expected;
  {
    TestWindow panel(x, "VeskCacheTaskbar", Kind::Dock, 200, 40, {0, 0, 0, 40});
    expected = list_monitors(*make_x11_display_system());
    after = list_monitors(*cached);
  }
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after, expected);
  EXPECT_EQ(after.front().work_rect.bottom, height - 40);
  EXPECT_TRUE(wait_until([&] { return list_monitors(*cached) == before; }));
  EXPECT_EQ(list_monitors(*make_x11_display_system()), before);
}

// ---- work areas per monitor --------------------------------------------------

struct PanelCase {
  const char* name;
  std::vector<MonitorSpec> monitors;
  std::vector<Strut> panels;
  // The window manager's own list, x, y, width, height per monitor; empty: none.
  std::vector<long> listed;
  std::vector<ScreenRect> work;  // per monitor, in the order of `monitors`
};

void PrintTo(const PanelCase& c, std::ostream* out) {
  *out << c.name;
}

class PanelWorkAreas : public X11DisplayTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelWorkAreas, each_monitor_loses_only_what_its_own_panels_reserve) {
  const PanelCase& c = GetParam();
  MonitorLayout layout(x, c.monitors);
  std::vector<std::unique_ptr<TestWindow>> panels;
  for (const Strut& strut : c.panels)
    panels.push_back(std::make_unique<TestWindow>(x, "VeskPanel", Kind::Dock, 100, 20, strut));
  Window root = DefaultRootWindow(x);
  Atom listed = XInternAtom(x, "_GTK_WORKAREAS_D0", False);
  if (!c.listed.empty())
    XChangeProperty(x, root, listed, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(c.listed.data()),
                    static_cast<int>(c.listed.size()));
  XSync(x, False);

  auto monitors = make_x11_display_system()->enumerate_monitors();
  XDeleteProperty(x, root, listed);
  XSync(x, False);

  ASSERT_EQ(monitors.size(), c.monitors.size());
  for (std::size_t i = 0; i < c.monitors.size(); ++i) {
    auto found = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorEntry& m) {
      return m.device_name == c.monitors[i].name;
    });
    ASSERT_NE(found, monitors.end()) << c.monitors[i].name;
    EXPECT_EQ(found->monitor_rect, c.monitors[i].rect) << found->device_name;
    const ScreenRect& w = found->work_rect;
    EXPECT_EQ(w, c.work[i]) << found->device_name << " work " << w.left << "," << w.top << ","
                            << w.right << "," << w.bottom;
  }
}

// A: 1280x1024 at the origin, B: 640x1080 right of it (the taller one).
const std::vector<MonitorSpec> kTwoMonitors{{"VeskA", {0, 0, 1280, 1024}},
                                            {"VeskB", {1280, 0, 1920, 1080}}};

INSTANTIATE_TEST_SUITE_P(
    Desktops, PanelWorkAreas,
    ::testing::Values(PanelCase{"bottom_panel_on_the_shorter_and_top_panel_on_the_taller_monitor",
                                kTwoMonitors,
                                {{0, 0, 0, 96, 0, 0, 0, 0, 0, 0, 0, 1279},
                                 {0, 0, 32, 0, 0, 0, 0, 0, 1280, 1919, 0, 0}},
                                {},
                                {{0, 0, 1280, 984}, {1280, 32, 1920, 1080}}},
                      PanelCase{"three_monitors_two_of_them_away_from_the_origin",
                                {{"VeskA", {0, 0, 960, 1080}},
                                 {"VeskB", {960, 0, 1920, 540}},
                                 {"VeskC", {960, 540, 1920, 1080}}},
                                {{50, 0, 0, 0, 0, 1079, 0, 0, 0, 0, 0, 0},
                                 // On C's left edge, which is no edge of the
                                 // screen: A, in the same rows, keeps its width.
                                 {1008, 0, 0, 0, 540, 1079, 0, 0, 0, 0, 0, 0},
                                 {0, 60, 0, 0, 0, 0, 0, 539, 0, 0, 0, 0},
                                 {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 960, 1919}},
                                {},
                                {{50, 0, 960, 1080}, {960, 0, 1860, 540}, {1008, 540, 1920, 1040}}},
                      PanelCase{"older_strut_reserves_the_whole_screen_edge",
                                {{"VeskA", {0, 0, 960, 1080}}, {"VeskB", {960, 0, 1920, 1080}}},
                                {{0, 0, 0, 48}},
                                {},
                                {{0, 0, 960, 1032}, {960, 0, 1920, 1032}}},
                      // The smallest area both agree on: the list's top
                      // edge of B, the older strut's 100 px along the bottom.
                      PanelCase{"the_window_managers_own_list_and_the_struts_both_count",
                                kTwoMonitors,
                                {{0, 0, 0, 100}},
                                {0, 0, 1280, 1000, 1280, 20, 640, 1060},
                                {{0, 0, 1280, 980}, {1280, 20, 1920, 980}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(X11DisplayTest, WithoutAPrimaryMonitorTheLeftmostOneIsTheTarget) {
  // XRandR lists the right monitor first.
  const std::vector<MonitorSpec> specs{{"VeskRight", {1280, 0, 1920, 1080}},
                                       {"VeskLeft", {0, 0, 1280, 1080}}};
  {
    MonitorLayout layout(x, specs);
    auto listed = make_x11_display_system()->enumerate_monitors();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].device_name, "VeskRight");
    EXPECT_FALSE(listed[0].is_primary);
    EXPECT_FALSE(listed[1].is_primary);
    EXPECT_EQ(resolve_target_monitor(*make_x11_display_system(), "primary")->device_name,
              "VeskLeft");
  }
  MonitorLayout layout(x, specs, FirstMonitor::Primary);
  auto primary = resolve_target_monitor(*make_x11_display_system(), "primary");
  ASSERT_TRUE(primary);
  EXPECT_EQ(primary->device_name, "VeskRight");
  EXPECT_TRUE(primary->is_primary);
}

// ---- full-screen windows the window manager does not manage ------------------

TEST_F(X11DisplayTest, OverrideRedirectFullScreenWindowIsSeen) {
  auto cached = make_x11_display_system(nullptr, std::chrono::hours(1));
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(tick_reason(*cached), std::nullopt);
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  {
    OverrideWindow menu(x, "VeskPopupMenu", 100, 100, 300, 200);
    OverrideWindow game(x, "VeskOverrideGame", 0, 0, width, height);
    EXPECT_TRUE(wait_until([&] { return tick_reason(*cached).has_value(); }));
    EXPECT_EQ(tick_reason(*cached), "VeskOverrideGame");
    EXPECT_EQ(tick_reason(*make_x11_display_system()), "VeskOverrideGame");
  }
  EXPECT_TRUE(wait_until([&] { return !tick_reason(*cached).has_value(); }));
}

// ---- windows nobody sees ------------------------------------------------------

// mutter's guard window: input-only, override-redirect, mapped over the whole
// screen, without a class. Only a window with pixels hides the overlay.
TEST_F(X11DisplayTest, InputOnlyWindowOverTheScreenIsNoFullScreenWindow) {
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  OverrideWindow guard(x, nullptr, 0, 0, width, height, Pixels::NoneToDraw);
  EXPECT_EQ(tick_reason(*make_x11_display_system()), std::nullopt);
  OverrideWindow game(x, "VeskOverrideGame", 0, 0, width, height);
  EXPECT_EQ(tick_reason(*make_x11_display_system()), "VeskOverrideGame");
}

// i3 puts each client into an override-redirect frame of its own; icewm puts
// it into a container inside such a frame. The frame around the overlay, as
// large as the overlay on a monitor just the overlay's size, is the overlay:
// it never hides the overlay as a full-screen window. The client list is
// written here as the window manager would have it, and put back afterwards.
struct FrameCase {
  const char* name;
  int containers;  // windows between the frame and its client
};

void PrintTo(const FrameCase& c, std::ostream* out) {
  *out << c.name;
}

class FramesAroundClients : public X11DisplayTest,
                            public ::testing::WithParamInterface<FrameCase> {};

TEST_P(FramesAroundClients, frame_around_the_overlay_is_no_full_screen_window) {
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  OverrideWindow frame(x, "wm-frame", 0, 0, width, height);
  std::vector<std::unique_ptr<OverrideWindow>> containers;
  Window parent = frame.id();
  for (int i = 0; i < GetParam().containers; ++i) {
    containers.push_back(
        std::make_unique<OverrideWindow>(x, nullptr, 0, 0, width, height, Pixels::Drawn, parent));
    parent = containers.back()->id();
  }
  OverrideWindow overlay(x, "Vesk-lumo-lumo", 0, 0, width, height, Pixels::Drawn, parent);
  auto reason = [&] {
    auto fresh = make_x11_display_system();
    auto monitor = resolve_target_monitor(*fresh, "primary");
    return fullscreen_reason(*fresh, *monitor, {overlay.id()});
  };
  // A window inside that is no client: the override-redirect window is a
  // game's own, and it counts.
  EXPECT_EQ(reason(), "wm-frame");

  SavedRootProperty list(x, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  std::vector<long> with_overlay = list.saved();
  with_overlay.push_back(static_cast<long>(overlay.id()));
  list.set(with_overlay);
  EXPECT_EQ(reason(), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FramesAroundClients,
                         ::testing::Values(FrameCase{"client_in_the_frame", 0},
                                           FrameCase{"client_in_a_container_in_the_frame", 1}),
                         [](const auto& test) { return std::string(test.param.name); });

// ---- whether other programs' windows can be seen at all ---------------------

// What the window manager says of its client lists: in _NET_SUPPORTED, and
// by keeping them on the root. The root's properties are written here as each
// window manager would have them, and put back afterwards.
struct ListsCase {
  const char* name;
  std::vector<const char*> supported;  // which lists _NET_SUPPORTED names
  std::vector<const char*> on_root;    // which lists the root carries
  bool sees;
};

void PrintTo(const ListsCase& c, std::ostream* out) {
  *out << c.name;
}

class ClientLists : public X11DisplayTest, public ::testing::WithParamInterface<ListsCase> {};

TEST_P(ClientLists, other_windows_are_seen_where_the_window_manager_lists_them) {
  const ListsCase& c = GetParam();
  SavedRootProperty supported(x, "_NET_SUPPORTED", XA_ATOM);
  SavedRootProperty stacking(x, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  SavedRootProperty list(x, "_NET_CLIENT_LIST", XA_WINDOW);
  std::vector<long> names;
  for (long atom : supported.saved())
    if (atom != static_cast<long>(XInternAtom(x, "_NET_CLIENT_LIST_STACKING", False)) &&
        atom != static_cast<long>(XInternAtom(x, "_NET_CLIENT_LIST", False)))
      names.push_back(atom);
  for (const char* name : c.supported)
    names.push_back(static_cast<long>(XInternAtom(x, name, False)));
  supported.set(names);
  for (const SavedRootProperty* property : {&stacking, &list})
    property->remove();
  for (const char* name : c.on_root)
    (std::string(name) == "_NET_CLIENT_LIST" ? list : stacking).set({});
  EXPECT_EQ(make_x11_display_system()->sees_other_windows(), c.sees);
}

INSTANTIATE_TEST_SUITE_P(
    WindowManagers, ClientLists,
    ::testing::Values(ListsCase{"both_named_and_kept",
                                {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"},
                                {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"},
                                true},
                      // bspwm before it manages its first window: it names the one list
                      // and keeps none yet.
                      ListsCase{"one_named_none_kept_yet", {"_NET_CLIENT_LIST"}, {}, true},
                      // bspwm with windows: the stacking list kept without its name.
                      ListsCase{"stacking_list_kept_unnamed",
                                {"_NET_CLIENT_LIST"},
                                {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"},
                                true},
                      ListsCase{"kept_without_any_name", {}, {"_NET_CLIENT_LIST_STACKING"}, true},
                      // weston's window manager for X programs.
                      ListsCase{"neither_named_nor_kept", {}, {}, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A window manager that keeps only the list in the order its clients came
// (no stacking list): the scan finds a full-screen window in that one.
TEST_F(X11DisplayTest, FullScreenWindowIsFoundInAPlainClientList) {
  TestWindow game(x, "VeskPlainListGame", Kind::FullScreen, 300, 200);
  ASSERT_TRUE(wait_until([&] { return managed(game.id()); }));
  SavedRootProperty stacking(x, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  stacking.remove();
  display = make_x11_display_system();
  EXPECT_EQ(scanned_reason({}), "VeskPlainListGame");
}

// ---- panels the window manager does not manage -------------------------------

// A panel that is no client of the window manager (i3 keeps i3bar in a frame
// of its own, outside its client list) still reserves its strip; so does one
// that maps itself over the screen unmanaged.
TEST_F(X11DisplayTest, PanelsOutsideTheClientListReserveTheirStrip) {
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  auto bottom = [&] { return list_monitors(*make_x11_display_system()).front().work_rect.bottom; };
  ASSERT_EQ(bottom(), height);
  {
    OverrideWindow frame(x, "i3-frame", 0, height - 22, width, 22);
    OverrideWindow bar(x, "i3bar", 0, 0, width, 22, Pixels::Drawn, frame.id());
    bar.set_strut({0, 0, 0, 22, 0, 0, 0, 0, 0, 0, 0, width - 1});
    EXPECT_EQ(bottom(), height - 22);
  }
  {
    OverrideWindow panel(x, "VeskPanel", 0, height - 30, width, 30);
    panel.set_strut({0, 0, 0, 30, 0, 0, 0, 0, 0, 0, 0, width - 1});
    EXPECT_EQ(bottom(), height - 30);
  }
  EXPECT_EQ(bottom(), height);
}

// i3bar on a monitor shorter than the screen measures its strut from that
// monitor's bottom, not the screen's: the band it names lies below the
// monitor, and the bar window itself says where the bar stands.
TEST_F(X11DisplayTest, BarOnAShorterMonitorReservesWhereItStands) {
  int width = DisplayWidth(x, 0), height = DisplayHeight(x, 0);
  MonitorLayout layout(
      x, {{"VeskTall", {0, 0, 1280, height}}, {"VeskShort", {1280, 0, width, height - 200}}});
  OverrideWindow frame(x, "i3-frame", 1280, height - 222, width - 1280, 22);
  OverrideWindow bar(x, "i3bar", 0, 0, width - 1280, 22, Pixels::Drawn, frame.id());
  bar.set_strut({0, 0, 0, 22, 0, 0, 0, 0, 0, 0, 1280, static_cast<long>(width - 1)});
  auto monitors = make_x11_display_system()->enumerate_monitors();
  ASSERT_EQ(monitors.size(), 2u);
  for (const auto& m : monitors)
    EXPECT_EQ(m.work_rect.bottom, m.device_name == "VeskShort" ? height - 222 : height)
        << m.device_name;
}

// A window manager whose panel sets no strut (fluxbox's toolbar) says what it
// keeps only in _NET_WORKAREA, which then counts, clipped to each monitor.
TEST_F(X11DisplayTest, ScreenWideWorkAreaCountsWhenItIsAllThereIs) {
  int height = DisplayHeight(x, 0);
  // The window manager's own value comes back at the end.
  SavedRootProperty workarea(x, "_NET_WORKAREA", XA_CARDINAL);
  MonitorLayout layout(x, {{"VeskA", {0, 0, 1280, height}}, {"VeskB", {1280, 0, 1920, height}}});
  const std::vector<long> published = {0, 0, 1920, height - 34};
  auto publish = [&] { workarea.set(published); };
  // The window manager writes its own value once it has seen the new
  // monitors, at a moment of its choosing: the monitors are read again until
  // they were read while the published value stood.
  auto published_stands = [&] { return workarea.now() == published; };
  std::vector<MonitorEntry> monitors;
  wait_until([&] {
    if (!published_stands())
      publish();
    monitors = make_x11_display_system()->enumerate_monitors();
    return published_stands();
  });
  ASSERT_EQ(monitors.size(), 2u);
  for (const auto& m : monitors) {
    EXPECT_EQ(m.work_rect.bottom, height - 34) << m.device_name;
    EXPECT_EQ(m.work_rect.left, m.monitor_rect.left) << m.device_name;
    EXPECT_EQ(m.work_rect.right, m.monitor_rect.right) << m.device_name;
  }
  // With a panel's strut there, the strut counts instead (window managers
  // compute the screen-wide area wrongly for monitors of other heights).
  TestWindow panel(x, "VeskPanel", Kind::Dock, 100, 20, {0, 0, 0, 50, 0, 0, 0, 0, 0, 0, 0, 1279});
  publish();
  monitors = make_x11_display_system()->enumerate_monitors();
  ASSERT_EQ(monitors.size(), 2u);
  for (const auto& m : monitors)
    EXPECT_EQ(m.work_rect.bottom, m.device_name == "VeskA" ? height - 50 : height) << m.device_name;
}

}  // namespace
}  // namespace vesk
