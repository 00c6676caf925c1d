// Creates one toplevel window with its web view from a window definition of
// the application context (title, size, transparency, frame, stacking,
// taskbar entry, focus, resizing, visibility); `load_page` then loads its page.
//
//   WebWindow hub = create_web_window(config, {context, settings, related_view}, nullptr);
//   load_page(hub, config);
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "changed_area_painter.h"
#include "lib/runtime/app_context.h"

namespace vesk {

struct WebWindow {
  std::string label;
  GtkWindow* window = nullptr;                  // owned by GTK's toplevel list
  WebKitWebView* view = nullptr;                // child of `window`
  WebKitUserContentManager* content = nullptr;  // one per view; owned by the view
};

struct WebViewShared {
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  // A view created earlier: the new view then shares its web process.
  WebKitWebView* related_view = nullptr;
};

enum class Backdrop { Opaque = 1, Transparent };

// View settings for windows with that backdrop; the caller owns the reference.
WebKitSettings* new_view_settings(Backdrop backdrop);

// Builds the window and the view with the bridge script and the script-message
// handler registered and shows the window when the definition says so. A
// transparent window draws only what changed (changed_area_painter.h) and
// calls `on_first_content` once its page has drawn something visible. Signals
// are connected by the caller.
WebWindow create_web_window(const WindowConfig& config, const WebViewShared& shared,
                            FirstContentHandler on_first_content);

// Starts loading the window's page.
void load_page(const WebWindow& web, const WindowConfig& config);

}  // namespace vesk
