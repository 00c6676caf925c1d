#include "window_manager_take_in.h"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <utility>
#include <vector>

namespace vesk {
namespace {

constexpr const char* kFollowKey = "vesk-window-manager-take-in";

struct Follow {
  GtkWindow* window = nullptr;
  bool on_screen = false;
  // The serial of the first request after the window was last hidden: a map
  // event before it belongs to an earlier showing.
  unsigned long shown_since_serial = 0;
  std::function<void()> work;
  std::vector<std::function<void()>> each_time;
};

Follow* follow_of(GtkWindow* window) {
  return static_cast<Follow*>(g_object_get_data(G_OBJECT(window), kFollowKey));
}

GdkFilterReturn on_x_event(GdkXEvent* native, GdkEvent*, gpointer data) {
  const auto* event = static_cast<const XEvent*>(native);
  if (event->type != MapNotify)
    return GDK_FILTER_CONTINUE;
  auto* follow = static_cast<Follow*>(data);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(follow->window));
  if (!gdk || event->xmap.window != GDK_WINDOW_XID(gdk) ||
      event->xany.serial < follow->shown_since_serial)
    return GDK_FILTER_CONTINUE;
  follow->on_screen = true;
  for (const auto& each : follow->each_time)
    each();
  if (follow->work) {
    std::function<void()> work = std::move(follow->work);
    follow->work = nullptr;
    work();
  }
  return GDK_FILTER_CONTINUE;
}

// Runs after GTK's own handler, which has asked the X server to withdraw the
// window: every request from here on comes after that.
void on_unmap(GtkWidget* widget, gpointer data) {
  auto* follow = static_cast<Follow*>(data);
  follow->on_screen = false;
  follow->work = nullptr;
  if (GdkWindow* gdk = gtk_widget_get_window(widget))
    follow->shown_since_serial = XNextRequest(GDK_WINDOW_XDISPLAY(gdk));
}

void on_unrealize(GtkWidget* widget, gpointer data) {
  gdk_window_remove_filter(gtk_widget_get_window(widget), on_x_event, data);
}

bool viewable_now(GdkWindow* gdk) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(GDK_WINDOW_XDISPLAY(gdk), GDK_WINDOW_XID(gdk), &attributes) &&
         attributes.map_state != IsUnmapped;
}

}  // namespace

void follow_window_manager_take_in(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  if (!gdk || !GDK_IS_X11_WINDOW(gdk) || follow_of(window))
    return;
  auto* follow = new Follow;
  follow->window = window;
  follow->on_screen = gtk_widget_get_mapped(GTK_WIDGET(window)) && viewable_now(gdk);
  follow->shown_since_serial = XNextRequest(GDK_WINDOW_XDISPLAY(gdk));
  g_object_set_data_full(G_OBJECT(window), kFollowKey, follow,
                         [](gpointer p) { delete static_cast<Follow*>(p); });
  gdk_window_add_filter(gdk, on_x_event, follow);
  g_signal_connect(window, "unmap", G_CALLBACK(on_unmap), follow);
  g_signal_connect(window, "unrealize", G_CALLBACK(on_unrealize), follow);
}

TakeIn window_manager_take_in(GtkWindow* window) {
  const Follow* follow = follow_of(window);
  if (!follow)
    return TakeIn::NotFollowed;
  if (!gtk_widget_get_mapped(GTK_WIDGET(window)))
    return TakeIn::Hidden;
  return follow->on_screen ? TakeIn::TakenIn : TakeIn::Pending;
}

void each_time_taken_in(GtkWindow* window, std::function<void()> work) {
  if (Follow* follow = follow_of(window))
    follow->each_time.push_back(std::move(work));
}

void when_taken_in(GtkWindow* window, std::function<void()> work) {
  switch (window_manager_take_in(window)) {
    case TakeIn::NotFollowed:
    case TakeIn::TakenIn:
      work();
      return;
    case TakeIn::Hidden:
    case TakeIn::Pending:
      follow_of(window)->work = std::move(work);
      return;
  }
}

}  // namespace vesk
