// bench_drawing_bare_webkit: the cheapest WebKitGTK overlay we know how to
// make, to hold the app against: one transparent window as wide as the
// screen and 500 px high on its bottom edge, one web view, one pet of the
// built-in pack's five layers (the body and hair tinted as the violet
// variant) breathing as the app's idle pet does. Nothing else: no pages of
// the app, no hub, no bridge, no timers.
//
//   bench_drawing_bare_webkit                   the app's engine setup: the
//       shell's engine environment, its code for the page process and its
//       view settings for a see-through window, its changed-area drawing and
//       the breathing at 5 frames a second
//   bench_drawing_bare_webkit --engine-defaults WebKitGTK as it comes:
//       default settings, GTK draws the window, breathing at the display's rate
//
// The window is named "bench-bare-webkit". Runs until killed.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string>

#include "shell/changed_area_painter.h"
#include "shell/engine_environment.h"
#include "shell/web_window.h"

namespace {

// The pet as the app's stylesheet draws it in state "idle".
std::string pet_page(bool engine_defaults) {
  const std::string breathing =
      engine_defaults
          ? R"(.stage { animation: breathe 3.2s ease-in-out infinite; }
@keyframes breathe {
  0%, 100% { transform: translateY(0) scale(1); }
  50% { transform: translateY(-2px) scale(1.015, 0.985); }
})"
          : R"(@property --breath { syntax: '<number>'; inherits: false; initial-value: 0; }
.stage {
  will-change: transform;
  animation: breathe 3.2s ease-in-out infinite;
  transform: translateY(calc(var(--breath) * -2px))
    scale(calc(1 + var(--breath) * 0.015), calc(1 - var(--breath) * 0.015));
}
@keyframes breathe { 0%, 100% { --breath: 0; } 50% { --breath: 1; } })";
  const std::string slow_down = engine_defaults ? "" : R"(<script>
document.addEventListener('animationstart', (e) => {
  for (const a of e.target.getAnimations()) if ('frameRate' in a) a.frameRate = 5;
}, true);
</script>)";
  return R"(<!doctype html><html><head><meta charset="utf-8"><style>
html, body { margin: 0; background: transparent; overflow: hidden; }
.dock { position: absolute; bottom: 0; right: 40px; width: 210px; display: flex; justify-content: center; }
.box { position: relative; width: 192px; height: 192px; }
.stage { position: relative; width: 100%; height: 100%; transform-origin: 50% 100%; }
.stage img { position: absolute; inset: 0; width: 100%; height: 100%; object-fit: contain; }
.tint { filter: hue-rotate(0deg) saturate(1.05); }
)" + breathing +
         R"(
</style></head><body>
<div class="dock"><div class="box"><div class="stage">
<img class="tint" src="body.png" style="z-index:1"><img src="head.png" style="z-index:2">
<img class="tint" src="hair.png" style="z-index:3"><img src="eyes_open.png" style="z-index:4">
<img src="mouth_closed.png" style="z-index:5">
</div></div></div>)" +
         slow_down + "</body></html>";
}

}  // namespace

int main(int argc, char** argv) {
  const bool engine_defaults = argc > 1 && std::strcmp(argv[1], "--engine-defaults") == 0;
  gdk_set_allowed_backends("x11");
  gtk_init(&argc, &argv);
  if (!engine_defaults)
    vesk::set_engine_environment();

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bench-bare-webkit");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  GdkScreen* screen = gtk_widget_get_screen(window);
  GdkRectangle monitor{};
  gdk_monitor_get_geometry(gdk_display_get_primary_monitor(gdk_screen_get_display(screen)),
                           &monitor);
  gtk_window_set_default_size(GTK_WINDOW(window), monitor.width, 500);
  gtk_window_move(GTK_WINDOW(window), monitor.x, monitor.y + monitor.height - 500);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
    gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);

  if (!engine_defaults)
    vesk::load_page_process_code(webkit_web_context_get_default(), VESK_APP_DIR);
  WebKitSettings* settings = engine_defaults ? webkit_settings_new()
                                             : vesk::new_view_settings(vesk::Backdrop::Transparent);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show(view);
  gtk_widget_realize(window);
  if (engine_defaults) {
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &clear);
  } else {
    vesk::paint_changed_areas_only(GTK_WINDOW(window), WEBKIT_WEB_VIEW(view), nullptr);
  }

  const std::string base = "file://" VESK_PACK_DIR "/";
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), pet_page(engine_defaults).c_str(), base.c_str());
  gtk_widget_show(window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_main();
  return 0;
}
