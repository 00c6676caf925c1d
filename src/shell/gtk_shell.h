// GtkShell: the application shell on GTK3 + WebKitGTK 4.1 (X11). Creates the
// windows of the application context with one web view each, serves the
// embedded files at app://localhost/, injects the page bridge
// (`window.__vesk`), hands page commands to the command handler, broadcasts
// events (held for a window until its page's bridge says it is in place),
// and offers window operations, managed state, the tray, the user folders,
// background tasks and exit.
//
//   auto builder = make_gtk_app_builder();
//   builder->set_command_handler(handle_commands);
//   if (auto run = builder->run(context); !run) fail(run.error());
//   return builder->exit_code();
//
// Thread rules: the builder and `run` on the main thread (which becomes the
// GTK main thread); the `Shell` side as documented in shell.h: window
// operations, `emit`, tray check marks, state, `spawn_task` and `exit` from
// any thread. Off the main thread, window operations, `emit` and
// `set_checked` run on the main loop and wait for it; `exit` hands the end to
// the loop without waiting; `spawn_task` starts a thread for each task.
//
// Folders: `app_data_dir` is `$XDG_DATA_HOME/<identifier>` (default
// `~/.local/share/<identifier>`); the web views keep their website data
// (local storage, IndexedDB) in its `webview` subfolder, or in memory only
// when no data folder can be named. `resource_dir` is the folder that holds
// the executable.
#pragma once

#include <memory>

#include "lib/runtime/shell.h"

namespace vesk {

std::unique_ptr<AppBuilder> make_gtk_app_builder();

}  // namespace vesk
