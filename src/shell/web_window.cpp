#include "web_window.h"

#include <string_view>

#include "app_scheme.h"
#include "attention_withdrawn.h"
#include "changed_area_painter.h"
#include "drawn_shape.h"
#include "fixed_size_window.h"
#include "frame_shapes.h"
#include "page_bridge.h"
#include "page_scale.h"
#include "wayland_session.h"
#include "window_manager_take_in.h"

namespace vesk {
namespace {

// The view's own background is the painter's (see paint_changed_areas_only).
void make_transparent(GtkWidget* window) {
  GdkScreen* screen = gtk_widget_get_screen(window);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen))
    gtk_widget_set_visual(window, rgba);
  gtk_widget_set_app_paintable(window, TRUE);
}

void enable_feature(WebKitSettings* settings, std::string_view identifier) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (identifier == webkit_feature_get_identifier(feature))
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
  webkit_feature_list_unref(features);
}

// The bridge in the top frame only, its message handler in the bridge's own
// script world: frames inside a page never reach the native side.
WebKitUserContentManager* bridge_content_manager() {
  const std::string world(kBridgeWorldName);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  WebKitUserScript* page_script =
      webkit_user_script_new(bridge_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, page_script);
  webkit_user_script_unref(page_script);
  WebKitUserScript* channel_script = webkit_user_script_new_for_world(
      bridge_channel_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr);
  webkit_user_content_manager_add_script(content, channel_script);
  webkit_user_script_unref(channel_script);
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kBridgeHandlerName).c_str(), world.c_str());
  return content;
}

}  // namespace

WebKitSettings* new_view_settings(Backdrop backdrop) {
  WebKitSettings* settings = webkit_settings_new();
  // Without compositing, WebKitGTK lays each repaint over the pixels it had
  // before, so on a see-through window whatever moved or faded stays behind.
  // Composited frames are whole: the transparent overlay needs them; an
  // opaque window draws right and cheaper without.
  webkit_settings_set_hardware_acceleration_policy(
      settings, backdrop == Backdrop::Transparent ? WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS
                                                  : WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_enable_page_cache(settings, FALSE);
  // Lets the pages run their idle loops at a lower frame rate (Animation.frameRate).
  enable_feature(settings, "WebAnimationsCustomFrameRate");
  // A breathing pet then costs a composite of its own box, not of the whole
  // 1920x500 overlay, per frame. On a see-through view the compositor clears
  // what it leaves out; the overlay's painter fills that in. The damage it
  // counts can miss content that goes away, so the overlay page asks for a
  // whole frame after anything leaves (pages/src/overlay/wholeFrame.ts).
  if (backdrop == Backdrop::Transparent)
    enable_feature(settings, "UseDamagingInformationForCompositing");
  return settings;
}

WebWindow create_web_window(const WindowConfig& config, const WebViewShared& shared,
                            FirstContentHandler on_first_content) {
  WebWindow out;
  out.label = config.label;
  out.content = bridge_content_manager();

  GObject* view = nullptr;
  if (shared.related_view) {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", shared.related_view,
                                 "user-content-manager", out.content, "settings", shared.settings,
                                 nullptr));
  } else {
    view = G_OBJECT(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared.context,
                                 "user-content-manager", out.content, "settings", shared.settings,
                                 nullptr));
  }
  // The view holds its own reference on the content manager.
  g_object_unref(out.content);
  out.view = WEBKIT_WEB_VIEW(view);

  GtkWidget* window =
      config.resizable ? gtk_window_new(GTK_WINDOW_TOPLEVEL) : new_fixed_size_window();
  out.window = GTK_WINDOW(window);
  gtk_window_set_title(out.window, config.title.c_str());
  gtk_window_set_default_size(out.window, static_cast<int>(config.width),
                              static_cast<int>(config.height));
  gtk_window_set_resizable(out.window, config.resizable);
  if (!config.resizable) {
    gtk_widget_set_size_request(window, static_cast<int>(config.width),
                                static_cast<int>(config.height));
  }
  gtk_window_set_decorated(out.window, config.decorations);
  gtk_window_set_keep_above(out.window, config.always_on_top);
  gtk_window_set_skip_taskbar_hint(out.window, config.skip_taskbar);
  gtk_window_set_skip_pager_hint(out.window, config.skip_taskbar);
  gtk_window_set_accept_focus(out.window, config.focus);
  gtk_window_set_focus_on_map(out.window, config.focus);
  if (config.transparent)
    make_transparent(window);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(out.view));
  gtk_widget_show(GTK_WIDGET(out.view));
  gtk_widget_realize(window);
  if (config.always_on_top && !config.decorations && runs_in_wayland_session()) {
    // The window manager for X programs of a Wayland session places such a
    // window where it likes and keeps nothing above the others (weston's
    // does): the overlay goes around it, placed where it asks and stacked
    // by the compositor.
    gdk_window_set_override_redirect(gtk_widget_get_window(window), TRUE);
  }
  follow_window_manager_take_in(out.window);
  if (!config.focus)
    withdraw_attention_each_time_shown(out.window);
  follow_page_scale(out.view, out.content);
  if (config.transparent) {
    paint_changed_areas_only(out.window, out.view, std::move(on_first_content));
    follow_drawn_shape(out.window);
    follow_frame_shapes(out.window);
  }

  if (config.visible)
    gtk_widget_show(window);
  return out;
}

void load_page(const WebWindow& web, const WindowConfig& config) {
  webkit_web_view_load_uri(web.view, page_uri(config.url).c_str());
}

}  // namespace vesk
