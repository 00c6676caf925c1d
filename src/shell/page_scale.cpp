#include "page_scale.h"

#include <algorithm>
#include <cmath>

#include "lib/base/number_text.h"

namespace vesk {
namespace {

constexpr const char* kScaleState = "vesk-page-scale";

// What a view was last given; lives as long as the view.
struct ScaleState {
  WebKitUserContentManager* content = nullptr;  // owned by the view
  WebKitUserScript* script = nullptr;           // our reference
  double scale = 0.0;
};

void drop_scale_state(gpointer data) {
  auto* state = static_cast<ScaleState*>(data);
  if (state->script)
    webkit_user_script_unref(state->script);
  delete state;
}

int gdk_scale_of(GtkWidget* widget) {
  return std::max(1, gtk_widget_get_scale_factor(widget));
}

// The resolution WebKit zooms by: GTK's font resolution (Xft.dpi times
// GDK_DPI_SCALE), 96 when GTK has none.
double font_dpi_of(GtkWidget* widget) {
  return gdk_screen_get_resolution(gtk_widget_get_screen(widget));
}

double usable_dpi(double font_dpi) {
  return std::isfinite(font_dpi) && font_dpi > 0 ? font_dpi : kBaseFontDpi;
}

void apply_page_scale(WebKitWebView* view) {
  auto* state = static_cast<ScaleState*>(g_object_get_data(G_OBJECT(view), kScaleState));
  if (!state)
    return;
  GtkWidget* widget = GTK_WIDGET(view);
  int gdk_scale = gdk_scale_of(widget);
  double font_dpi = font_dpi_of(widget);
  double scale = page_scale(gdk_scale, font_dpi);
  if (scale != state->scale) {
    state->scale = scale;
    std::string script = device_pixel_ratio_script(scale);
    if (state->script) {
      webkit_user_content_manager_remove_script(state->content, state->script);
      webkit_user_script_unref(state->script);
    }
    state->script =
        webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(state->content, state->script);
    // A page already shown learns the ratio before the zoom below resizes it,
    // so its resize handler measures with the new one.
    if (webkit_web_view_get_uri(view))
      webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  webkit_web_view_set_zoom_level(view, page_zoom_level(gdk_scale, font_dpi));
}

void on_scale_factor(GObject* view, GParamSpec*, gpointer) {
  apply_page_scale(WEBKIT_WEB_VIEW(view));
}

void on_resolution(gpointer view, GParamSpec*, gpointer) {
  apply_page_scale(WEBKIT_WEB_VIEW(view));
}

}  // namespace

double page_scale(int gdk_scale, double font_dpi) {
  return std::max(static_cast<double>(std::max(gdk_scale, 1)), usable_dpi(font_dpi) / kBaseFontDpi);
}

double page_zoom_level(int gdk_scale, double font_dpi) {
  double engine_zoom = std::max(gdk_scale, 1) * usable_dpi(font_dpi) / kBaseFontDpi;
  return page_scale(gdk_scale, font_dpi) / engine_zoom;
}

std::string device_pixel_ratio_script(double scale) {
  return "Object.defineProperty(window, 'devicePixelRatio', {configurable: true, enumerable: "
         "true, get: () => " +
         format_scale(scale) + "});";
}

double current_page_scale(GtkWidget* widget) {
  return page_scale(gdk_scale_of(widget), font_dpi_of(widget));
}

void follow_page_scale(WebKitWebView* view, WebKitUserContentManager* content) {
  auto* state = new ScaleState;
  state->content = content;
  g_object_set_data_full(G_OBJECT(view), kScaleState, state, drop_scale_state);
  g_signal_connect(view, "notify::scale-factor", G_CALLBACK(on_scale_factor), nullptr);
  g_signal_connect_object(gtk_widget_get_screen(GTK_WIDGET(view)), "notify::resolution",
                          G_CALLBACK(on_resolution), view, G_CONNECT_SWAPPED);
  apply_page_scale(view);
}

}  // namespace vesk
