// Desktop tests of the real GTK shell that need the screen to themselves:
// real clicks at fixed places and the keyboard focus.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>

#include "shell_harness.h"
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

}  // namespace
}  // namespace vesk::testing
