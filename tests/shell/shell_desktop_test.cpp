// The real GTK shell under Xvfb with openbox and xcompmgr: windows as the
// context defines them, the page bridge, events, shared storage, served
// files, exit codes and the tray.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <httplib.h>

#include <unistd.h>

#include "shell/gtk_tray.h"
#include "shell_harness.h"
#include "x11_probe.h"

// Xlib's macros (None, Bool, ...) clash with GoogleTest: include it last.
#include <gdk/gdkx.h>

namespace vesk::testing {
namespace {

TEST(ShellWindows, main_is_shown_undecorated_above_without_taskbar_or_focus_and_hub_hidden) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    ASSERT_TRUE(app.has_window("main"));
    ASSERT_TRUE(app.has_window("hub"));
    EXPECT_FALSE(app.has_window("other"));
    uintptr_t main_xid = *app.native_handle("main");
    uintptr_t hub_xid = *app.native_handle("hub");

    EXPECT_TRUE(*app.is_window_visible("main"));
    EXPECT_TRUE(ShellHarness::wait_for([&] { return map_state(main_xid) == "IsViewable"; }));
    std::string state;
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      state = wm_state(main_xid);
      return state.find("_NET_WM_STATE_ABOVE") != std::string::npos &&
             state.find("_NET_WM_STATE_SKIP_TASKBAR") != std::string::npos;
    })) << state;
    EXPECT_NE(state.find("_NET_WM_STATE_SKIP_PAGER"), std::string::npos) << state;
    EXPECT_EQ(frame_extents(main_xid), "0, 0, 0, 0");
    EXPECT_EQ(window_depth(main_xid), 32) << "the overlay needs an RGBA visual";
    EXPECT_EQ(wm_name(main_xid), "Vesk Lumo Lumo");
    EXPECT_TRUE(fixed_size(main_xid)) << "the overlay cannot be resized";
    EXPECT_NE(active_window(), main_xid);
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_size("main") == PhysicalSize{760, 440};
    })) << app.outer_size("main")->width
        << "x" << app.outer_size("main")->height;

    EXPECT_FALSE(*app.is_window_visible("hub"));
    EXPECT_EQ(map_state(hub_xid), "IsUnMapped");
    EXPECT_EQ(window_depth(hub_xid), 24);
    EXPECT_EQ(wm_name(hub_xid), "Vesk Lumo Lumo · Hub");
    EXPECT_FALSE(fixed_size(hub_xid)) << "the user sizes the hub";
    EXPECT_EQ(h.ready_count("hub"), 1) << "the hidden hub's page runs";
    EXPECT_EQ(*app.outer_size("hub"), (PhysicalSize{960, 700}));
    EXPECT_EQ(*app.scale_factor("main"), 1.0);
  });
}

// Other threads learn of a window's end at once: the overlay watcher must not
// go on asking the window system about a window that is gone.
TEST(ShellWindows, a_destroyed_window_is_gone_for_every_thread) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    uintptr_t main_xid = *app.native_handle("main");
    uintptr_t hub_xid = *app.native_handle("hub");
    ShellHarness::on_gtk_thread([&] {
      GdkWindow* hub = gdk_x11_window_lookup_for_display(gdk_display_get_default(), hub_xid);
      gpointer widget = nullptr;
      gdk_window_get_user_data(hub, &widget);
      gtk_widget_destroy(gtk_widget_get_toplevel(GTK_WIDGET(widget)));
    });
    EXPECT_FALSE(app.has_window("hub"));
    EXPECT_FALSE(app.native_handle("hub").ok());
    EXPECT_TRUE(app.has_window("main"));
    EXPECT_EQ(*app.native_handle("main"), main_xid);
  });
}

TEST(ShellWindows, position_and_size_are_the_frame_in_physical_pixels) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    ASSERT_TRUE(app.set_position("main", {130, 90}).ok());
    ASSERT_TRUE(app.set_size("main", {500, 300}).ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_position("main") == PhysicalPosition{130, 90} &&
             *app.outer_size("main") == PhysicalSize{500, 300};
    })) << app.outer_position("main")->x
        << "," << app.outer_position("main")->y << " " << app.outer_size("main")->width << "x"
        << app.outer_size("main")->height;
    std::string info = command_output("xwininfo -id " + std::to_string(*app.native_handle("main")));
    EXPECT_NE(info.find("Absolute upper-left X:  130"), std::string::npos) << info;
    EXPECT_NE(info.find("Width: 500"), std::string::npos) << info;

    // The decorated hub: the frame is what is set and read.
    ASSERT_TRUE(app.show_window("hub").ok());
    ASSERT_TRUE(app.set_position("hub", {300, 200}).ok());
    ASSERT_TRUE(app.set_size("hub", {800, 600}).ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_position("hub") == PhysicalPosition{300, 200} &&
             *app.outer_size("hub") == PhysicalSize{800, 600};
    })) << app.outer_position("hub")->x
        << "," << app.outer_position("hub")->y << " " << app.outer_size("hub")->width << "x"
        << app.outer_size("hub")->height;
    EXPECT_NE(frame_extents(*app.native_handle("hub")), "0, 0, 0, 0");
    std::string hub_state = wm_state(*app.native_handle("hub"));
    EXPECT_EQ(hub_state.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos)
        << "the shown hub has its taskbar button: " << hub_state;

    EXPECT_FALSE(app.set_position("nope", {1, 1}).ok());
  });
}

// Moving the overlay to another monitor changes its place and its size at
// once: the window must never show at the new place with the old size, or
// the other way round. The overlay has a fixed size, which GTK tells the
// window manager in its size hints, and a window manager reads those when it
// gets to them: the moves go back and forth, so that a window manager that
// reads them at another moment than the request has its chances to show it.
// Each move starts once the window has its fixed size again (its hints name
// one size), as moves to other monitors come one at a time.
TEST(ShellWindows, a_fixed_size_window_moves_and_resizes_in_one_step) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    const uintptr_t xid = *app.native_handle("main");
    ASSERT_TRUE(ShellHarness::wait_for([&] { return map_state(xid) == "IsViewable"; }));
    const ScreenPlace places[] = {{0, 580, 1920, 500},
                                  {1100, 300, 700, 400},
                                  {40, 700, 1280, 300},
                                  {900, 100, 1000, 500},
                                  {0, 580, 1920, 500}};
    auto place = [&](const ScreenPlace& p) {
      return app.set_position_and_size(
          "main", {p.x, p.y}, {static_cast<uint32_t>(p.width), static_cast<uint32_t>(p.height)},
          PlaceRequest::Plain);
    };
    ASSERT_TRUE(place(places[0]).ok());
    ASSERT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_position("main") == PhysicalPosition{0, 580} &&
             *app.outer_size("main") == PhysicalSize{1920, 500};
    }));
    auto fixed_at = [&](const ScreenPlace& p) {
      std::string hints = command_output("xprop -id " + std::to_string(xid) + " WM_NORMAL_HINTS");
      std::string size = std::to_string(p.width) + " by " + std::to_string(p.height);
      return hints.find("minimum size: " + size) != std::string::npos &&
             hints.find("maximum size: " + size) != std::string::npos;
    };
    for (std::size_t i = 1; i < std::size(places); ++i) {
      ASSERT_TRUE(ShellHarness::wait_for([&] { return fixed_at(places[i - 1]); }))
          << command_output("xprop -id " + std::to_string(xid) + " WM_NORMAL_HINTS");
      PlaceRecord record(xid);
      ASSERT_TRUE(place(places[i]).ok());
      std::vector<ScreenPlace> seen = record.until(places[i], 10s);
      ASSERT_FALSE(seen.empty()) << "move " << i;
      EXPECT_EQ(seen.back(), places[i]) << "move " << i << ":" << describe(seen);
      for (const ScreenPlace& p : seen)
        EXPECT_TRUE(p == record.start() || p == places[i])
            << "move " << i << " from" << describe({record.start()}) << " by way of"
            << describe(seen);
    }
  });
}

// On its way to a new place a fixed-size window's hints allow its old and its
// new size (window_geometry.h), with the place kept as the user's; the
// hints' obsolete position fields go along as zero, not as whatever memory
// held (a window manager may read them as the window's place).
TEST(ShellWindows, a_fixed_size_window_on_its_way_allows_both_sizes_and_names_no_stray_place) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    const uintptr_t xid = *app.native_handle("main");
    ASSERT_TRUE(ShellHarness::wait_for([&] { return map_state(xid) == "IsViewable"; }));
    ASSERT_TRUE(app.set_position_and_size("main", {0, 580}, {1920, 500}, PlaceRequest::Plain).ok());
    ASSERT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_size("main") == PhysicalSize{1920, 500} && fixed_size(xid);
    })) << size_hints(xid);
    XSizeHints hints{};
    long supplied = 0;
    bool read = false;
    ShellHarness::on_gtk_thread([&] {
      // Placed and read in one turn of the main loop: the window manager's
      // answer cannot come between.
      ASSERT_TRUE(
          app.set_position_and_size("main", {1100, 300}, {700, 400}, PlaceRequest::Plain).ok());
      read = XGetWMNormalHints(gdk_x11_get_default_xdisplay(), static_cast<Window>(xid), &hints,
                               &supplied) != 0;
    });
    ASSERT_TRUE(read);
    EXPECT_EQ(hints.flags & (PMinSize | PMaxSize | USPosition), PMinSize | PMaxSize | USPosition);
    EXPECT_EQ((std::array{hints.min_width, hints.min_height, hints.max_width, hints.max_height}),
              (std::array{700, 400, 1920, 500}));
    EXPECT_EQ((std::array{hints.x, hints.y}), (std::array{0, 0}));
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      return *app.outer_position("main") == PhysicalPosition{1100, 300} &&
             *app.outer_size("main") == PhysicalSize{700, 400} && fixed_size(xid);
    })) << size_hints(xid);
  });
}

// One desktop: GTK's integer scale, its font DPI factor (as GDK_DPI_SCALE
// gives it), and the page scale a CSS pixel must come out at.
struct DesktopScale {
  const char* gdk_scale;
  const char* dpi_scale;
  int32_t step_px;
  double page_scale;
};

class ShellScale : public ::testing::TestWithParam<DesktopScale> {};

// The page's CSS pixels are the page scale in physical pixels, whatever GTK
// and WebKit would multiply on their own, and the page's devicePixelRatio
// says so: the window's physical width is its CSS width times the ratio.
TEST_P(ShellScale, a_css_pixel_is_the_page_scale_in_physical_pixels) {
  const auto& c = GetParam();
  setenv("GDK_SCALE", c.gdk_scale, 1);
  setenv("GDK_DPI_SCALE", c.dpi_scale, 1);
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    EXPECT_DOUBLE_EQ(*app.scale_factor("main"), c.page_scale);
    EXPECT_EQ(*app.placement_step_px("main"), c.step_px);
    ASSERT_TRUE(app.set_size("main", {1200, 600}).ok());
    nlohmann::json seen;
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      auto page = h.probe("main", "return [devicePixelRatio, innerWidth, innerHeight];");
      seen = page ? *page : nlohmann::json(page.error());
      return seen == nlohmann::json::array({c.page_scale, std::lround(1200 / c.page_scale),
                                            std::lround(600 / c.page_scale)});
    })) << seen;
    // The hub's page is drawn at the same scale.
    EXPECT_EQ(*h.probe("hub", "return devicePixelRatio;"), c.page_scale);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, ShellScale,
    ::testing::Values(DesktopScale{"1", "1", 1, 1.0}, DesktopScale{"1", "1.5", 1, 1.5},
                      DesktopScale{"1", "2", 1, 2.0}, DesktopScale{"2", "1", 2, 2.0},
                      DesktopScale{"2", "1.5", 2, 2.0}, DesktopScale{"2", "2", 2, 2.0}),
    [](const ::testing::TestParamInfo<DesktopScale>& row) {
      std::string dpi = row.param.dpi_scale;
      std::replace(dpi.begin(), dpi.end(), '.', '_');
      return std::string("gdk_scale_") + row.param.gdk_scale + "_dpi_scale_" + dpi;
    });

// A font DPI that changes while the program runs (a desktop's settings
// daemon) rescales the shown page and its ratio.
TEST(ShellScaleChange, a_new_font_dpi_rescales_the_shown_page) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    ASSERT_TRUE(app.set_size("main", {1200, 600}).ok());
    ASSERT_TRUE(ShellHarness::wait_for([&] {
      auto width = h.probe("main", "return innerWidth;");
      return width && *width == 1200;
    }));
    ShellHarness::on_gtk_thread(
        [] { g_object_set(gtk_settings_get_default(), "gtk-xft-dpi", 144 * 1024, nullptr); });
    nlohmann::json seen;
    EXPECT_TRUE(ShellHarness::wait_for([&] {
      auto page = h.probe("main", "return [devicePixelRatio, innerWidth];");
      seen = page ? *page : nlohmann::json(page.error());
      return seen == nlohmann::json::array({1.5, 800});
    })) << seen;
    EXPECT_DOUBLE_EQ(*app.scale_factor("main"), 1.5);
  });
}

// One row: a script body calling the bridge, and what it must give.
struct InvokeCase {
  const char* name;
  const char* body;
  nlohmann::json expected;
};

int alpha_of(uint32_t argb) {
  return static_cast<int>(argb >> 24);
}

// The overlay is see-through: what its page no longer draws must vanish from
// the window's own pixels, and a half-transparent box drawn again and again
// must stay half-transparent.
TEST(ShellOverlay, a_see_through_window_shows_exactly_what_its_page_draws_now) {
  ShellHarness h;
  h.run([&] {
    ASSERT_TRUE(h.probe("main", R"JS(
      const box = document.createElement('div');
      box.id = 'box';
      box.style.cssText = 'position:absolute;left:40px;top:40px;width:60px;height:60px;' +
                          'background:rgba(255,0,0,0.5)';
      document.body.appendChild(box);
      return 1;
    )JS")
                    .ok());
    auto xid = h.app().native_handle("main");
    ASSERT_TRUE(xid.ok());
    auto alpha_at = [&](int x, int y) { return alpha_of(window_pixel(*xid, x, y)); };
    auto near = [](int value, int wanted) { return std::abs(value - wanted) <= 10; };
    ASSERT_TRUE(ShellHarness::wait_for([&] { return near(alpha_at(70, 70), 128); }))
        << "alpha " << alpha_at(70, 70);

    // Forty repaints of the same half-transparent box, then an opaque marker
    // drawn after the last of them: once the marker shows, so does the box's
    // last frame.
    ASSERT_TRUE(h.probe("main", R"JS(
      const box = document.getElementById('box');
      for (let i = 0; i < 40; i++) {
        box.style.background = i % 2 ? 'rgba(255,0,0,0.5)' : 'rgba(0,0,255,0.5)';
        await new Promise((resolve) => requestAnimationFrame(resolve));
      }
      box.style.background = 'rgba(255,0,0,0.5)';
      await new Promise((resolve) => requestAnimationFrame(resolve));
      const marker = document.createElement('div');
      marker.id = 'marker';
      marker.style.cssText = 'position:absolute;left:150px;top:40px;width:20px;height:20px;' +
                             'background:rgb(0,0,0)';
      document.body.appendChild(marker);
      return 1;
    )JS")
                    .ok());
    ASSERT_TRUE(ShellHarness::wait_for([&] { return alpha_at(160, 50) == 255; }))
        << "the marker never showed: alpha " << alpha_at(160, 50);
    EXPECT_TRUE(near(alpha_at(70, 70), 128)) << "repaints piled up: alpha " << alpha_at(70, 70);
    ASSERT_TRUE(h.probe("main", "document.getElementById('marker').remove(); return 1;").ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] { return alpha_at(160, 50) == 0; }));

    ASSERT_TRUE(
        h.probe("main", "document.getElementById('box').style.left = '240px'; return 1;").ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] { return near(alpha_at(270, 70), 128); }));
    EXPECT_TRUE(ShellHarness::wait_for([&] { return alpha_at(70, 70) == 0; }))
        << "the box's old place kept alpha " << alpha_at(70, 70);

    ASSERT_TRUE(
        h.probe("main", "document.getElementById('box').style.opacity = '0.35'; return 1;").ok());
    EXPECT_TRUE(ShellHarness::wait_for([&] { return near(alpha_at(270, 70), 45); }))
        << "opacity 0.35 of alpha 128 gave " << alpha_at(270, 70);
  });
}

TEST(ShellBridge, invoke_resolves_with_the_reply_or_rejects_with_the_error_text) {
  ShellHarness h;
  h.extra_commands = [&](Shell& app, InvokeCall& call) {
    if (call.command == "echo") {
      call.respond(nlohmann::ordered_json(call.args ? *call.args : nlohmann::json("bytes")));
      return true;
    }
    if (call.command == "fail") {
      call.respond(make_error("Speichern fehlgeschlagen: kein Platz (os error 28)"));
      return true;
    }
    if (call.command == "double") {
      if (!call.args || !(*call.args)["count"].is_number_integer()) {
        call.respond(make_error(invalid_argument_error("double", "count", "expected an integer")));
        return true;
      }
      call.respond(nlohmann::ordered_json((*call.args)["count"].get<int>() * 2));
      return true;
    }
    if (call.command == "later") {
      app.spawn_task([respond = call.respond, label = call.window_label] {
        std::this_thread::sleep_for(30ms);
        respond(nlohmann::ordered_json{{"from", "task"}, {"window", label}});
      });
      return true;
    }
    if (call.command == "dropped")
      return true;  // handled, but never answered
    if (call.command == "throws")
      throw std::runtime_error("body broke");
    return false;
  };
  const std::vector<InvokeCase> cases = {
      {"value",
       "return await __vesk.invoke('echo', {a: [1, 'ü'], b: null});",
       {{"a", {1, "ü"}}, {"b", nullptr}}},
      {"no arguments", "return await __vesk.invoke('echo');", nlohmann::json::object()},
      {"byte payload", "return await __vesk.invoke('echo', new Uint8Array([1, 2]));", "bytes"},
      {"integer", "return await __vesk.invoke('double', {count: 21});", 42},
      {"reply from another thread",
       "return await __vesk.invoke('later', {});",
       {{"from", "task"}, {"window", "main"}}},
      {"body error",
       "try { await __vesk.invoke('fail', {}); return 'resolved'; }"
       " catch (e) { return [e instanceof Error, e.message]; }",
       {true, "Speichern fehlgeschlagen: kein Platz (os error 28)"}},
      {"unknown command",
       "try { await __vesk.invoke('Set_dragging', {}); return 'resolved'; }"
       " catch (e) { return e.message; }",
       command_not_found_error("Set_dragging")},
      {"bad argument",
       "try { await __vesk.invoke('double', {count: 1.5}); return 'resolved'; }"
       " catch (e) { return e.message; }",
       invalid_argument_error("double", "count", "expected an integer")},
      {"handled but never answered",
       "try { await __vesk.invoke('dropped', {}); return 'resolved'; }"
       " catch (e) { return e.message; }",
       "Befehl dropped hat keine Antwort gegeben"},
      {"handler throws",
       "try { await __vesk.invoke('throws', {}); return 'resolved'; }"
       " catch (e) { return e.message; }",
       "Befehl throws ist fehlgeschlagen"},
      {"version", "return await __vesk.appVersion();", "0.1.21"},
  };
  h.run([&] {
    for (const InvokeCase& c : cases) {
      SCOPED_TRACE(c.name);
      auto value = h.probe("main", c.body);
      ASSERT_TRUE(value.ok()) << value.error();
      EXPECT_EQ(*value, c.expected);
    }
    auto from_hub = h.probe("hub", "return await __vesk.invoke('later', {});");
    ASSERT_TRUE(from_hub.ok()) << from_hub.error();
    EXPECT_EQ((*from_hub)["window"], "hub");
  });
}

TEST(ShellBridge, the_bridge_adds_no_global_to_the_page_but_its_two_entries) {
  ShellHarness h;
  h.run([&] {
    // What the page's window holds that a fresh frame's (which gets no
    // bridge) does not: the probe page's own `__loadedAt` and the bridge's
    // entries. The rest of the bridge script stays inside its own function,
    // so a page may use any name for its own globals.
    auto added = h.probe("main", R"JS(
      const frame = document.createElement('iframe');
      document.body.appendChild(frame);
      const fresh = new Set(Object.getOwnPropertyNames(frame.contentWindow));
      frame.remove();
      return Object.getOwnPropertyNames(window).filter((name) => !fresh.has(name)).sort();
    )JS");
    ASSERT_TRUE(added.ok()) << added.error();
    EXPECT_EQ(*added, nlohmann::json({"__loadedAt", "__vesk", "__veskDispatch"}));
  });
}

// What a frame inside a page tries: post to the native side's message handler
// directly, as the page's own bridge would. Reports its outcome to the page.
constexpr std::string_view kFrameAttack = R"JS(
  const handlers = window.webkit && window.webkit.messageHandlers;
  const outcome = !handlers || !handlers.vesk
    ? Promise.resolve('no channel')
    : handlers.vesk.postMessage(JSON.stringify({ kind: 'invoke', cmd: 'frame_call', args: {} }))
        .then((reply) => 'reply ' + reply, (err) => 'refused ' + err.message);
  outcome.then((o) => parent.postMessage({ frame: FRAME, outcome: (window.__vesk ? 'bridge, ' : '') + o }, '*'));
)JS";

std::string frame_attack(std::string_view frame) {
  std::string script(kFrameAttack);
  script.replace(script.find("FRAME"), 5, "'" + std::string(frame) + "'");
  return script;
}

TEST(ShellBridge, frames_inside_a_page_never_reach_the_native_side) {
  httplib::Server web;
  web.Get("/frame.html", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<script>" + frame_attack("http") + "</script>", "text/html");
  });
  int port = web.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { web.listen_after_bind(); });

  std::mutex mutex;
  std::vector<std::string> frame_calls;
  ShellHarness h;
  h.extra_commands = [&](Shell&, InvokeCall& call) {
    if (call.command != "frame_call")
      return false;
    std::lock_guard lock(mutex);
    frame_calls.push_back(call.window_label);
    call.respond(nlohmann::ordered_json("answered"));
    return true;
  };
  h.run([&] {
    std::string body = R"JS(
      const results = {};
      window.addEventListener('message', (e) => {
        if (e.data && e.data.frame) results[e.data.frame] = e.data.outcome;
      });
      const tag = (frame) => '<script>' + ATTACK(frame) + '<' + '/script>';
      const add = (setup) => {
        const frame = document.createElement('iframe');
        setup(frame);
        document.body.appendChild(frame);
        return frame;
      };
      add((f) => { f.src = 'data:text/html,' + encodeURIComponent(tag('data')); });
      add((f) => { f.sandbox = 'allow-scripts'; f.srcdoc = tag('srcdoc'); });
      add((f) => { f.src = 'http://127.0.0.1:PORT/frame.html'; });
      add(() => {}).contentWindow.eval(ATTACK('same-origin'));
      // Every frame reports once its attempt ended; the probe's deadline
      // bounds the wait.
      await new Promise((resolve) => {
        const check = () => (Object.keys(results).length === 4 ? resolve() : setTimeout(check, 50));
        check();
      });
      return results;
    )JS";
    body.replace(body.find("PORT"), 4, std::to_string(port));
    std::string attack_fn = "((frame) => " + nlohmann::json(frame_attack("FRAME_NAME")).dump() +
                            ".replace(\"'FRAME_NAME'\", JSON.stringify(frame)))";
    for (size_t at; (at = body.find("ATTACK")) != std::string::npos;)
      body.replace(at, 6, attack_fn);
    auto results = h.probe("main", body);
    ASSERT_TRUE(results.ok()) << results.error();
    EXPECT_EQ(*results, (nlohmann::json{{"data", "no channel"},
                                        {"srcdoc", "no channel"},
                                        {"http", "no channel"},
                                        {"same-origin", "no channel"}}));
    // The page itself still reaches it.
    EXPECT_EQ(h.probe("main", "return await __vesk.invoke('frame_call', {});").value(), "answered");
  });
  web.stop();
  serving.join();
  std::lock_guard lock(mutex);
  EXPECT_EQ(frame_calls, std::vector<std::string>{"main"});
}

// What any script of the page can do: hand the bridge's channel a message of
// its own making, here an event and a call nested 100,000 levels deep (200 KB).
TEST(ShellBridge, a_message_nested_past_the_limit_is_refused_and_the_program_goes_on) {
  ShellHarness h;
  h.extra_commands = [&](Shell&, InvokeCall& call) {
    if (call.command != "echo")
      return false;
    call.respond(nlohmann::ordered_json(call.args ? *call.args : nlohmann::json("bytes")));
    return true;
  };
  h.run([&] {
    auto refused = h.probe("main", R"JS(
      const deep = '['.repeat(100000) + ']'.repeat(100000);
      const send = (id, text) => new Promise((resolve) => {
        const answer = (event) => {
          const reply = JSON.parse(event.detail);
          if (reply.id !== id) return;
          document.removeEventListener('__vesk-reply', answer);
          resolve(reply.ok ? 'accepted' : reply.error);
        };
        document.addEventListener('__vesk-reply', answer);
        document.dispatchEvent(new CustomEvent('__vesk-call', { detail: JSON.stringify({ id, text }) }));
      });
      return [
        await send('deep-emit', '{"kind":"emit","event":"config-updated","payload":' + deep + '}'),
        await send('deep-invoke', '{"kind":"invoke","cmd":"echo","args":{"rects":' + deep + '}}'),
      ];
    )JS");
    ASSERT_TRUE(refused.ok()) << refused.error();
    ASSERT_EQ(refused->size(), 2u) << *refused;
    for (const auto& error : *refused)
      EXPECT_TRUE(error.get<std::string>().starts_with(
          "invalid bridge message: recursion limit exceeded at line 1 column "))
          << error;
    // The program still answers both pages.
    EXPECT_EQ(h.probe("main", "return await __vesk.invoke('echo', {a: 1});").value(),
              nlohmann::json({{"a", 1}}));
    EXPECT_EQ(h.probe("hub", "return await __vesk.invoke('echo', {b: 2});").value(),
              nlohmann::json({{"b", 2}}));
  });
}

TEST(ShellBridge, serves_embedded_files_with_their_type_and_404_for_unknown_paths) {
  ShellHarness h;
  h.run([&] {
    auto value = h.probe("main", R"JS(
      const json = await fetch('/data.json');
      const css = await fetch('/style.css');
      const missing = await fetch('/nope.js');
      return [json.status, json.headers.get('Content-Type'), await json.json(),
              css.headers.get('Content-Type'), missing.status, window.isSecureContext,
              location.origin];
    )JS");
    ASSERT_TRUE(value.ok()) << value.error();
    EXPECT_EQ(*value,
              nlohmann::json(
                  {200, "application/json", {{"a", 1}}, "text/css", 404, true, "app://localhost"}));
  });
}

TEST(ShellEvents, an_event_reaches_every_page_including_the_hidden_hub_and_the_sender) {
  ShellHarness h;
  h.run([&] {
    const std::string listen = R"JS(
      window.__got = [];
      window.__unlisten = await __vesk.listen('config-updated', (p) => window.__got.push(p));
      return true;
    )JS";
    ASSERT_TRUE(h.probe("main", listen).ok());
    ASSERT_TRUE(h.probe("hub", listen).ok());

    // From native code on a thread other than the main thread.
    ASSERT_TRUE(
        h.app().emit("config-updated", {{"ghostMode", true}, {"text", "ä\"\\</script>"}}).ok());
    // From a page: every window, the sender's own included.
    ASSERT_TRUE(h.probe("main", "await __vesk.emit('config-updated', {walk: 1}); return 1;").ok());

    nlohmann::json expected = {{{"ghostMode", true}, {"text", "ä\"\\</script>"}}, {{"walk", 1}}};
    for (const char* label : {"main", "hub"}) {
      SCOPED_TRACE(label);
      nlohmann::json got;
      EXPECT_TRUE(ShellHarness::wait_for([&] {
        got = h.probe(label, "return window.__got;").value();
        return got.size() >= 2;
      })) << got;
      EXPECT_EQ(got, expected);
    }

    // After unlisten the page hears nothing more: an event sent after it
    // reaches the hub while the unlistened one did not.
    ASSERT_TRUE(h.probe("hub", R"JS(
      window.__unlisten();
      window.__after = false;
      await __vesk.listen('after', () => { window.__after = true; });
      return 1;
    )JS")
                    .ok());
    ASSERT_TRUE(h.app().emit("config-updated", 3).ok());
    ASSERT_TRUE(h.app().emit("after", nullptr).ok());
    EXPECT_TRUE(ShellHarness::wait_for(
        [&] { return h.probe("main", "return window.__got.length;").value() == 3; }));
    EXPECT_TRUE(ShellHarness::wait_for(
        [&] { return h.probe("hub", "return window.__after;").value() == true; }));
    EXPECT_EQ(h.probe("hub", "return window.__got.length;").value(), 2);
  });
}

// The tray can ask for something (an update check) before the hidden hub's
// page has loaded, or while it is still starting and listens to nothing yet.
TEST(ShellEvents, an_event_for_a_page_still_starting_reaches_its_first_listener) {
  ShellHarness h;
  h.extra_setup = [](Shell& app) -> Result<void> {
    // No page has loaded yet: the hub's loads last.
    return app.emit("early", {{"n", 1}});
  };
  h.run([&] {
    // Both pages run now, but neither listens to these yet.
    ASSERT_TRUE(h.app().emit("later", 2).ok());
    ASSERT_TRUE(h.app().emit("later", 3).ok());
    for (const char* label : {"main", "hub"}) {
      SCOPED_TRACE(label);
      auto heard = h.probe(label, R"JS(
        const got = [];
        await __vesk.listen('later', (p) => got.push(p));
        const early = await new Promise((resolve) => { __vesk.listen('early', resolve); });
        while (got.length < 2) await new Promise((r) => setTimeout(r, 20));
        return [early, got];
      )JS");
      ASSERT_TRUE(heard.ok()) << heard.error();
      EXPECT_EQ(*heard, nlohmann::json::parse(R"([{"n":1},[2,3]])"));
    }
  });
}

TEST(ShellStorage, both_pages_share_local_storage_kept_in_the_data_folder) {
  ShellHarness h;
  h.run([&] {
    ASSERT_TRUE(
        h.probe("main", "localStorage.setItem('vesk_app_config_v1', '{\"x\":7}'); return 1;").ok());
    EXPECT_EQ(h.probe("hub", "return localStorage.getItem('vesk_app_config_v1');").value(),
              "{\"x\":7}");
    ASSERT_TRUE(h.probe("hub", "localStorage.setItem('vesk_run_auth_v1', 'hub'); return 1;").ok());
    EXPECT_EQ(h.probe("main", "return localStorage.getItem('vesk_run_auth_v1');").value(), "hub");
    EXPECT_EQ(h.app().app_data_dir(), h.data_home() / kAppIdentifier);
  });
  EXPECT_TRUE(std::filesystem::exists(h.data_home() / kAppIdentifier / "webview"))
      << "website data lives in the application's data folder";
}

// The page writes and the program ends at once, as the tray's quit does: the
// next start still finds the value.
TEST(ShellStorageDeathTest, local_storage_written_just_before_the_process_ends_survives) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child process runs this body again: it finds the folder in the environment.
  const char* inherited = std::getenv("VESK_TEST_SHARED_HOME");
  std::filesystem::path home = inherited ? inherited : ShellHarness().data_home();
  std::filesystem::create_directories(home);
  setenv("VESK_TEST_SHARED_HOME", home.c_str(), 1);
  EXPECT_EXIT(
      {
        ShellHarness first(home);
        bool written = false;
        first.run([&] {
          written =
              first
                  .probe("main",
                         "localStorage.setItem('vesk_last_run_v1', '{\"level\":3}'); return 1;")
                  .ok();
        });
        std::exit(written ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
  ShellHarness second(home);
  second.run([&] {
    EXPECT_EQ(second.probe("hub", "return localStorage.getItem('vesk_last_run_v1');").value(),
              "{\"level\":3}");
  });
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
}

TEST(ShellLifecycle, exit_ends_the_run_with_its_code) {
  ShellHarness h;
  int code = h.run([&] {
    h.app().exit(7);
    // Calls after the end are refused, not left waiting.
    EXPECT_TRUE(ShellHarness::wait_for([&] { return !h.app().is_window_visible("main").ok(); }));
  });
  EXPECT_EQ(code, 7);
}

TEST(ShellLifecycle, a_failing_setup_hook_ends_the_run_with_code_101) {
  ShellHarness h;
  h.extra_setup = [](Shell&) -> Result<void> { return make_error("tray icon failed"); };
  ::testing::internal::CaptureStderr();
  int code = h.run([] { ADD_FAILURE() << "the script must not run"; });
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, 101);
  EXPECT_NE(err.find("tray icon failed"), std::string::npos) << err;
}

std::vector<uint8_t> solid_icon(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 32 * 32; ++i)
    rgba.insert(rgba.end(), {r, g, b, a});
  return rgba;
}

TEST(ShellTray, a_click_flips_the_mark_before_the_handler_and_code_never_calls_it) {
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    auto ghost =
        app.create_check_item("ghost", "Geistmodus", ItemEnabled::Yes, CheckMark::Unchecked);
    auto quit = app.create_menu_item("quit", "Beenden", ItemEnabled::Yes);
    ASSERT_TRUE(ghost.ok() && quit.ok());
    auto menu = app.create_menu({*ghost, *quit});
    ASSERT_TRUE(menu.ok()) << menu.error();
    EXPECT_FALSE(app.create_menu({*quit}).ok()) << "an item sits in one menu only";

    std::mutex mutex;
    std::vector<std::pair<std::string, CheckMark>> clicks;
    auto handler = [&](Shell&, std::string_view id) {
      std::lock_guard lock(mutex);
      clicks.emplace_back(std::string(id), (*ghost)->checked());
    };
    EXPECT_FALSE(app.create_tray_icon(*menu, TrayIcon{32, 32, {1, 2, 3}}, handler).ok());
    ASSERT_TRUE(
        app.create_tray_icon(*menu, TrayIcon{32, 32, solid_icon(200, 10, 20, 255)}, handler).ok());
    EXPECT_FALSE(
        app.create_tray_icon(*menu, TrayIcon{32, 32, solid_icon(0, 0, 0, 0)}, handler).ok());

    auto click = [&](const std::shared_ptr<TrayItem>& item) {
      auto* entry = dynamic_cast<GtkMenuEntry*>(item.get());
      ShellHarness::on_gtk_thread([&] { gtk_menu_item_activate(GTK_MENU_ITEM(entry->widget())); });
    };
    click(*ghost);
    click(*quit);
    ASSERT_TRUE((*ghost)->set_checked(CheckMark::Unchecked).ok());
    EXPECT_EQ((*ghost)->checked(), CheckMark::Unchecked);
    ASSERT_TRUE((*ghost)->set_checked(CheckMark::Checked).ok());
    EXPECT_EQ((*ghost)->checked(), CheckMark::Checked);
    {
      std::lock_guard lock(mutex);
      std::vector<std::pair<std::string, CheckMark>> expected = {{"ghost", CheckMark::Checked},
                                                                 {"quit", CheckMark::Checked}};
      EXPECT_EQ(clicks, expected);
    }

    // The picture AppIndicator shows, written from the RGBA bytes.
    std::filesystem::path runtime = std::getenv("XDG_RUNTIME_DIR");
    std::filesystem::path png;
    for (const auto& dir : std::filesystem::directory_iterator(runtime)) {
      if (dir.path().filename().string().starts_with("vesk-tray-" + std::to_string(getpid()) + "-"))
        png = dir.path() / "tray-icon.png";
    }
    ASSERT_FALSE(png.empty());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    ASSERT_NE(pixbuf, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 32);
    const guint8* pixel =
        gdk_pixbuf_get_pixels(pixbuf) + 5 * gdk_pixbuf_get_rowstride(pixbuf) + 4 * 7;
    EXPECT_EQ(std::vector<int>(pixel, pixel + 4), (std::vector<int>{200, 10, 20, 255}));
    g_object_unref(pixbuf);
  });
}

}  // namespace
}  // namespace vesk::testing
