#include "fixed_size_window.h"

namespace vesk {
namespace {

// GtkWindow's own size negotiation, which this type's asks first.
GtkWidgetClass* window_class = nullptr;

void preferred_width(GtkWidget* widget, int* minimum, int* natural) {
  window_class->get_preferred_width(widget, minimum, natural);
  *natural = *minimum;
}

void preferred_height(GtkWidget* widget, int* minimum, int* natural) {
  window_class->get_preferred_height(widget, minimum, natural);
  *natural = *minimum;
}

void preferred_width_for_height(GtkWidget* widget, int height, int* minimum, int* natural) {
  window_class->get_preferred_width_for_height(widget, height, minimum, natural);
  *natural = *minimum;
}

void preferred_height_for_width(GtkWidget* widget, int width, int* minimum, int* natural) {
  window_class->get_preferred_height_for_width(widget, width, minimum, natural);
  *natural = *minimum;
}

void init_class(gpointer type_class, gpointer) {
  window_class = GTK_WIDGET_CLASS(g_type_class_peek_parent(type_class));
  auto* widget_class = GTK_WIDGET_CLASS(type_class);
  widget_class->get_preferred_width = preferred_width;
  widget_class->get_preferred_height = preferred_height;
  widget_class->get_preferred_width_for_height = preferred_width_for_height;
  widget_class->get_preferred_height_for_width = preferred_height_for_width;
}

GType fixed_size_window_type() {
  static const GType type = g_type_register_static_simple(
      GTK_TYPE_WINDOW, "VeskFixedSizeWindow", sizeof(GtkWindowClass), init_class, sizeof(GtkWindow),
      nullptr, static_cast<GTypeFlags>(0));
  return type;
}

}  // namespace

GtkWidget* new_fixed_size_window() {
  return GTK_WIDGET(g_object_new(fixed_size_window_type(), "type", GTK_WINDOW_TOPLEVEL, nullptr));
}

}  // namespace vesk
