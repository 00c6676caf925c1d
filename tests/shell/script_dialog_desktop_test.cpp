// The pages' alert, confirm and prompt under Xvfb with openbox: the shell's
// own GTK dialog, titled with the program's name, with the page's text and
// German buttons, modal to the hub window; the page gets the button's answer.
#include <gtest/gtest.h>

#include <thread>

#include "shell_harness.h"
#include "x11_probe.h"

// Xlib's macros come after the test framework, whose names they would take.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace vesk::testing {
namespace {

// A snapshot taken on the GTK thread, so the test thread compares plain values; the window ids are
// X ids that can be compared with native_handle.
struct ShownDialog {
  std::string title;
  std::string text;
  std::vector<std::string> buttons;
  uintptr_t parent_xid = 0;
  uintptr_t xid = 0;
  bool modal = false;
};

// Walks the widget tree depth first, internal children included, so buttons come in container
// order; a button without a label is stored as an empty string.
void collect_buttons(GtkWidget* widget, gpointer out) {
  if (GTK_IS_BUTTON(widget)) {
    const char* label = gtk_button_get_label(GTK_BUTTON(widget));
    static_cast<std::vector<std::string>*>(out)->push_back(label ? label : "");
  } else if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(GTK_CONTAINER(widget), collect_buttons, out);
  }
}

// The shown message dialog of this process; main thread only.
GtkWidget* shown_dialog() {
  // The list is newly allocated and freed below; if several message dialogs are mapped, the last
  // one listed wins.
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* it = windows; it; it = it->next) {
    auto* widget = GTK_WIDGET(it->data);
    if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_mapped(widget))
      found = widget;
  }
  g_list_free(windows);
  return found;
}

std::optional<ShownDialog> read_dialog() {
  std::optional<ShownDialog> out;
  // Every GTK call runs on the GTK thread; out stays empty while no dialog is mapped.
  ShellHarness::on_gtk_thread([&] {
    GtkWidget* dialog = shown_dialog();
    if (!dialog)
      return;
    ShownDialog seen;
    seen.title = gtk_window_get_title(GTK_WINDOW(dialog));
    gchar* text = nullptr;
    // g_object_get hands back a copy of the string, which is freed once it has been copied into
    // seen.
    g_object_get(dialog, "text", &text, nullptr);
    seen.text = text ? text : "";
    g_free(text);
    collect_buttons(dialog, &seen.buttons);
    // Without a transient parent, parent_xid stays zero and cannot match the hub's id.
    if (GtkWindow* parent = gtk_window_get_transient_for(GTK_WINDOW(dialog)))
      seen.parent_xid = GDK_WINDOW_XID(gtk_widget_get_window(GTK_WIDGET(parent)));
    seen.xid = GDK_WINDOW_XID(gtk_widget_get_window(dialog));
    seen.modal = gtk_window_get_modal(GTK_WINDOW(dialog));
    out = seen;
  });
  return out;
}

// Types into the prompt's field (when there is one) and presses the button with that label.
void press(const std::string& label, const std::string& typed) {
  ShellHarness::on_gtk_thread([&] {
    GtkWidget* dialog = shown_dialog();
    // A failed assertion here returns only from the lambda.
    ASSERT_NE(dialog, nullptr);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    GList* children = gtk_container_get_children(GTK_CONTAINER(area));
    for (GList* it = children; it; it = it->next) {
      // An empty typed string leaves the field untouched.
      if (GTK_IS_ENTRY(it->data) && !typed.empty())
        gtk_entry_set_text(GTK_ENTRY(it->data), typed.c_str());
    }
    g_list_free(children);
    // Only the OK and Cancel response buttons are searched, and they are matched by their label.
    for (gint response : {GTK_RESPONSE_OK, GTK_RESPONSE_CANCEL}) {
      GtkWidget* button = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), response);
      if (button && label == gtk_button_get_label(GTK_BUTTON(button))) {
        gtk_button_clicked(GTK_BUTTON(button));  // answers and closes the dialog
        return;
      }
    }
    ADD_FAILURE() << "no button " << label;
  });
}

// answer is what the script returns: a boolean for confirm, the typed text or null for prompt, and
// the script's own value after alert.
struct DialogCase {
  std::string name;
  std::string script;
  std::string text;
  std::vector<std::string> buttons;
  std::string pressed;
  std::string typed;
  nlohmann::json answer;
};

TEST(ShellScriptDialogs, show_as_the_programs_own_modal_dialogs_with_german_buttons) {
  const std::vector<DialogCase> cases = {
      {"confirmed",
       "return confirm('Run wirklich beenden?');",
       "Run wirklich beenden?",
       {"Abbrechen", "OK"},
       "OK",
       "",
       true},
      {"declined",
       "return confirm('Run wirklich beenden?');",
       "Run wirklich beenden?",
       {"Abbrechen", "OK"},
       "Abbrechen",
       "",
       false},
      {"prompt answered",
       "return prompt('Name für die Hall of Fame?', '');",
       "Name für die Hall of Fame?",
       {"Abbrechen", "OK"},
       "OK",
       "Bello",
       "Bello"},
      {"prompt cancelled",
       "return prompt('Name für die Hall of Fame?', 'Momo');",
       "Name für die Hall of Fame?",
       {"Abbrechen", "OK"},
       "Abbrechen",
       "",
       nullptr},
      {"alert",
       "alert('Gespeichert.'); return 'weiter';",
       "Gespeichert.",
       {"OK"},
       "OK",
       "",
       "weiter"},
  };
  ShellHarness h;
  h.run([&] {
    Shell& app = h.app();
    ASSERT_TRUE(app.show_window("hub").ok());
    const uintptr_t hub_xid = *app.native_handle("hub");
    for (const DialogCase& c : cases) {
      SCOPED_TRACE(c.name);
      Result<nlohmann::json> answer = make_error("no answer");
      // The probe blocks until the dialog is answered, so it runs on its own thread while this
      // thread reads the dialog and presses its button.
      std::thread page([&] { answer = h.probe("hub", c.script); });
      std::optional<ShownDialog> seen;
      // The assignment inside the predicate keeps the last dialog read for the checks below.
      EXPECT_TRUE(ShellHarness::wait_for([&] { return (seen = read_dialog()).has_value(); }));
      if (seen) {
        EXPECT_EQ(seen->title, "Vesk Lumo Lumo");
        EXPECT_EQ(seen->text, c.text);
        EXPECT_EQ(seen->buttons, c.buttons);
        EXPECT_TRUE(seen->modal);
        EXPECT_EQ(seen->parent_xid, hub_xid);
        std::string state;
        // The window manager sets the modal state on its own schedule, hence the wait; state keeps
        // the last value for the failure message.
        EXPECT_TRUE(ShellHarness::wait_for([&] {
          state = wm_state(seen->xid);
          return state.find("_NET_WM_STATE_MODAL") != std::string::npos;
        })) << state;
        press(c.pressed, c.typed);
      }
      // Joined before answer is read, because the page thread writes it.
      page.join();
      ASSERT_TRUE(answer.ok()) << answer.error();
      EXPECT_EQ(*answer, c.answer);
      // Waits for the dialog to close, so the next case cannot find this one.
      EXPECT_TRUE(ShellHarness::wait_for([] { return !read_dialog().has_value(); }));
    }
  });
}

}  // namespace
}  // namespace vesk::testing
