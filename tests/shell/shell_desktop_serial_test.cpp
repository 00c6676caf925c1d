// Desktop tests of the real GTK shell that need the screen to themselves:
// real clicks at fixed places, the keyboard focus and a stopped window
// manager.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <utility>

#include "shell_harness.h"
#include "stopped_window_manager.h"
#include "x11_probe.h"

// Xlib's macros (None, Bool, ...) clash with GoogleTest: include it last.
#include <gdk/gdkx.h>

namespace vesk::testing {
namespace {

TEST(ShellHub, closing_the_hub_with_prevent_hides_it_and_showing_it_again_keeps_the_page) {
  ShellHarness h;
  std::atomic<int> close_requests{0};
  h.window_events = [&](Shell& app, std::string_view label, WindowEvent event) {
    if (label == "hub" && event == WindowEvent::CloseRequested) {
      ++close_requests;
      EXPECT_TRUE(app.hide_window("hub").ok());
      return CloseAction::Prevent;
    }
    return CloseAction::Proceed;
  };
  h.run([&] {
    Shell& app = h.app();
    uintptr_t hub = *app.native_handle("hub");
    ASSERT_TRUE(h.probe("hub", "window.__mark = 42; return window.__loadedAt;").ok());
    auto loaded_at = h.probe("hub", "return window.__loadedAt;").value();

    ASSERT_TRUE(app.show_window("hub").ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] { return map_state(hub) == "IsViewable"; }));
    EXPECT_TRUE(ShellHarness::wait_for([&] { return active_window() == hub; }))
        << "the hub takes the focus when shown";

    request_close(hub);
    EXPECT_TRUE(ShellHarness::wait_for([&] { return close_requests == 1; }));
    EXPECT_TRUE(ShellHarness::wait_for([&] { return map_state(hub) == "IsUnMapped"; }));
    EXPECT_TRUE(app.has_window("hub"));
    EXPECT_FALSE(*app.is_window_visible("hub"));

    ASSERT_TRUE(app.show_window("hub").ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] { return map_state(hub) == "IsViewable"; }));
    EXPECT_EQ(h.probe("hub", "return window.__mark;").value(), 42);
    EXPECT_EQ(h.probe("hub", "return window.__loadedAt;").value(), loaded_at);
    EXPECT_EQ(h.ready_count("hub"), 1) << "the hub page is never reloaded";
  });
}

TEST(ShellOverlay, a_real_click_passes_through_only_while_cursor_events_are_ignored) {
  ShellHarness h;
  std::atomic<int> below_clicks{0};
  GtkWidget* below = nullptr;
  h.run([&] {
    Shell& app = h.app();
    ShellHarness::on_gtk_thread([&] {
      below = gtk_window_new(GTK_WINDOW_TOPLEVEL);
      gtk_window_set_decorated(GTK_WINDOW(below), FALSE);
      gtk_window_set_default_size(GTK_WINDOW(below), 500, 400);
      gtk_window_move(GTK_WINDOW(below), 150, 150);
      gtk_widget_add_events(below, GDK_BUTTON_PRESS_MASK);
      g_signal_connect(below, "button-press-event",
                       G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer counter) -> gboolean {
                         ++*static_cast<std::atomic<int>*>(counter);
                         return TRUE;
                       }),
                       &below_clicks);
      gtk_widget_show(below);
    });
    ASSERT_TRUE(app.set_position("main", {200, 200}).ok());
    ASSERT_TRUE(app.set_size("main", {400, 300}).ok());
    ASSERT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_position("main") == PhysicalPosition{200, 200} &&
             *app.outer_size("main") == PhysicalSize{400, 300};
    }));
    uintptr_t below_xid = 0;
    ShellHarness::on_gtk_thread([&] { below_xid = GDK_WINDOW_XID(gtk_widget_get_window(below)); });
    ASSERT_TRUE(ShellHarness::wait_for([&] { return map_state(below_xid) == "IsViewable"; }));

    ASSERT_TRUE(app.set_cursor_events("main", CursorEvents::Ignore).ok());
    command_output("xdotool mousemove 300 300 click 1");
    EXPECT_TRUE(ShellHarness::wait_for([&] { return below_clicks == 1; }))
        << "the window below gets the click";

    ASSERT_TRUE(app.set_cursor_events("main", CursorEvents::Receive).ok());
    command_output("xdotool mousemove 310 310 click 1");
    EXPECT_TRUE(ShellHarness::wait_for([&] { return !h.clicks().empty(); }))
        << "the page gets the click";
    EXPECT_EQ(h.clicks(), std::vector<std::string>{"main"}) << "the first click passed through";
    EXPECT_EQ(below_clicks, 1);

    ShellHarness::on_gtk_thread([&] { gtk_widget_destroy(below); });
  });
}

// A tiling window manager floats a window of one fixed size and tiles every
// other, and decides so once, when it takes the window in. The overlay is
// shown at start-up and docked right after; a window manager that gets to it
// only after the docking must still find one size in its hints, and the
// window its place.
TEST(ShellOverlay, a_fixed_size_window_names_one_size_until_the_window_manager_has_taken_it_in) {
  StoppedWindowManager window_manager;
  ASSERT_TRUE(window_manager.stopped()) << "needs tools/with-desktop.sh with a window manager";
  const ScreenPlace docked{0, 580, 1920, 500};
  ShellHarness h;
  h.extra_setup = [&](Shell& app) -> Result<void> {
    return app.set_position_and_size(
        "main", {docked.x, docked.y},
        {static_cast<uint32_t>(docked.width), static_cast<uint32_t>(docked.height)},
        PlaceRequest::Plain);
  };
  h.run([&] {
    Shell& app = h.app();
    const uintptr_t xid = *app.native_handle("main");
    // Everything the GTK thread asked of the X server so far has arrived.
    ShellHarness::on_gtk_thread([] { gdk_display_sync(gdk_display_get_default()); });
    EXPECT_EQ(map_state(xid), "IsUnMapped") << "only the stopped window manager maps it";
    EXPECT_TRUE(fixed_size(xid)) << size_hints(xid);

    window_manager.go_on();
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      return map_state(xid) == "IsViewable" &&
             *app.outer_position("main") == PhysicalPosition{docked.x, docked.y} &&
             *app.outer_size("main") == PhysicalSize{1920, 500};
    })) << app.outer_position("main")->x
        << "," << app.outer_position("main")->y << " " << app.outer_size("main")->width << "x"
        << app.outer_size("main")->height;
    EXPECT_TRUE(ShellHarness::wait_for([&] { return fixed_size(xid); })) << size_hints(xid);
  });
}

// The natural size of the web view in the window `xid`: width, height.
std::pair<int, int> view_natural_size(uintptr_t xid) {
  std::pair<int, int> natural{0, 0};
  ShellHarness::on_gtk_thread([&] {
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next) {
      GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(it->data));
      GtkWidget* view = gtk_bin_get_child(GTK_BIN(it->data));
      if (!gdk || !view || GDK_WINDOW_XID(gdk) != xid)
        continue;
      int minimum = 0;
      gtk_widget_get_preferred_width(view, &minimum, &natural.first);
      gtk_widget_get_preferred_height(view, &minimum, &natural.second);
    }
    g_list_free(windows);
  });
  return natural;
}

// A web view's natural size is the size its page was laid out at, and a page
// laid out before the window manager took the window in keeps the window's
// first size there. The fixed-size window still goes to a smaller place in
// one step, and its hints name the size it was given, not the page's.
TEST(ShellOverlay, a_fixed_size_window_takes_a_size_smaller_than_its_page_was_laid_out_at) {
  std::optional<StoppedWindowManager> window_manager(std::in_place);
  ASSERT_TRUE(window_manager->stopped()) << "needs tools/with-desktop.sh with a window manager";
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    const uintptr_t xid = *app.native_handle("main");
    // Both pages have loaded meanwhile.
    window_manager.reset();
    ASSERT_TRUE(ShellHarness::wait_for([&] { return map_state(xid) == "IsViewable"; }));
    const auto [natural_width, natural_height] = view_natural_size(xid);
    ASSERT_GT(natural_width, 320) << "the page's size is the window's first one, 760x440";
    ASSERT_GT(natural_height, 200);

    const ScreenPlace small{100, 100, 320, 200};
    PlaceRecord record(xid);
    ASSERT_TRUE(
        app.set_position_and_size("main", {small.x, small.y}, {320, 200}, PlaceRequest::Plain)
            .ok());
    std::vector<ScreenPlace> seen = record.until(small, 10s);
    ASSERT_FALSE(seen.empty());
    for (const ScreenPlace& p : seen)
      EXPECT_TRUE(p == record.start() || p == small)
          << "from" << describe({record.start()}) << " by way of" << describe(seen);
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_size("main") == PhysicalSize{320, 200} &&
             size_hints(xid).find("maximum size: 320 by 200") != std::string::npos;
    })) << size_hints(xid);
  });
}

}  // namespace
}  // namespace vesk::testing
