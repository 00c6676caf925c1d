// The pages' script dialogs (alert, confirm, prompt) as the program's own GTK
// dialogs: the program's name as title, the page's text, German buttons, and
// modal to the window of the page that asked. The page waits for the answer
// while the main loop goes on.
//
//   connect_script_dialogs(web.view, web.window, "Vesk Lumo Lumo");
//
// Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace vesk {

inline constexpr std::string_view kDialogCancelLabel = "Abbrechen";
inline constexpr std::string_view kDialogOkLabel = "OK";

// From now on every script dialog of `view` shows as a dialog titled `title`,
// transient for and modal to `parent`.
void connect_script_dialogs(WebKitWebView* view, GtkWindow* parent, const std::string& title);

}  // namespace vesk
