// The scale the pages are drawn at: where a page's CSS pixels, the web
// engine's zoom and the screen's physical pixels meet.
//
//   physical px = CSS px x page scale
//   page scale  = max(GDK scale, font resolution / 96)     the desktop's scale
//
// GTK draws a window at its integer GDK scale (GDK_SCALE); WebKitGTK zooms
// every page by its zoom level x font resolution / 96 (Xft.dpi, GDK_DPI_SCALE)
// on top of that, so alone the two multiply (GDK_SCALE=2 with Xft.dpi 192
// draws 4x). The zoom level is set so that the product is the page scale, and
// the page's devicePixelRatio is made that same number, as a browser that
// scales by zoom reports it: the page converts what it measures (its hit
// rectangles) to physical pixels by devicePixelRatio alone. The shell reports
// the page scale as the window's scale factor; the overlay's placement takes
// its effective scale from it, so the window's 500 CSS px and the pet's
// 192 CSS px come out at the size the placement computed.
//
//   double scale = page_scale(2, 192.0);        // 2.0
//   double zoom = page_zoom_level(2, 192.0);    // 0.5
//   follow_page_scale(view, content);           // main thread
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace vesk {

// The font resolution WebKit zooms by when GTK reports none.
inline constexpr double kBaseFontDpi = 96.0;

double page_scale(int gdk_scale, double font_dpi);
// The zoom level that makes WebKit draw a CSS pixel at `page_scale`.
double page_zoom_level(int gdk_scale, double font_dpi);
// Script that makes the page's devicePixelRatio read `scale`.
std::string device_pixel_ratio_script(double scale);

// The page scale of the widget's window now. Main thread only.
double current_page_scale(GtkWidget* widget);

// Draws the view's pages at the page scale from now on, also after the GDK
// scale or the font resolution changes. Main thread only.
void follow_page_scale(WebKitWebView* view, WebKitUserContentManager* content);

}  // namespace vesk
