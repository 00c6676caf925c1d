#include "script_dialog.h"

namespace vesk {
namespace {

struct DialogOwner {
  GtkWindow* parent = nullptr;
  std::string title;
};

// One shown dialog and the script dialog it answers.
struct OpenDialog {
  WebKitScriptDialog* script = nullptr;  // referenced until answered
  GtkWidget* entry = nullptr;            // prompts only
  bool answered = false;
};

bool asks_yes_or_no(WebKitScriptDialogType type) {
  return type == WEBKIT_SCRIPT_DIALOG_CONFIRM || type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM;
}

void answer(GtkDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  const bool accepted = response == GTK_RESPONSE_OK;
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(open->script);
  if (asks_yes_or_no(type)) {
    webkit_script_dialog_confirm_set_confirmed(open->script, accepted);
  } else if (type == WEBKIT_SCRIPT_DIALOG_PROMPT && accepted) {
    webkit_script_dialog_prompt_set_text(open->script, gtk_entry_get_text(GTK_ENTRY(open->entry)));
  }
  // A cancelled prompt sets no text: the page receives null.
  webkit_script_dialog_close(open->script);
  open->answered = true;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// Also when the dialog goes with its parent before an answer: the page then
// gets the cancelled answer.
void forget(GtkWidget*, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  if (!open->answered)
    webkit_script_dialog_close(open->script);
  webkit_script_dialog_unref(open->script);
  delete open;
}

gboolean show_script_dialog(WebKitWebView*, WebKitScriptDialog* script, gpointer data) {
  const auto* owner = static_cast<const DialogOwner*>(data);
  WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(script);
  const bool alert = type == WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* dialog = gtk_message_dialog_new(
      owner->parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      alert ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
      webkit_script_dialog_get_message(script));
  gtk_window_set_title(GTK_WINDOW(dialog), owner->title.c_str());
  if (!alert)
    gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(kDialogCancelLabel).c_str(),
                          GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(dialog), std::string(kDialogOkLabel).c_str(), GTK_RESPONSE_OK);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  auto* open = new OpenDialog{webkit_script_dialog_ref(script), nullptr};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    open->entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(open->entry),
                       webkit_script_dialog_prompt_get_default_text(script));
    gtk_entry_set_activates_default(GTK_ENTRY(open->entry), TRUE);
    GtkWidget* area = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(dialog));
    gtk_container_add(GTK_CONTAINER(area), open->entry);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(answer), open);
  g_signal_connect(dialog, "destroy", G_CALLBACK(forget), open);
  gtk_widget_show_all(dialog);
  return TRUE;
}

void free_owner(gpointer data, GClosure*) {
  delete static_cast<DialogOwner*>(data);
}

}  // namespace

void connect_script_dialogs(WebKitWebView* view, GtkWindow* parent, const std::string& title) {
  g_signal_connect_data(view, "script-dialog", G_CALLBACK(show_script_dialog),
                        new DialogOwner{parent, title}, free_owner, GConnectFlags{});
}

}  // namespace vesk
