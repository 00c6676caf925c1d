// Process start-up: creates the six start cells, configures the shell, builds
// the application context on its own thread with an 8 MiB stack, then runs
// the shell until the application ends.
//
//   int main() {
//     std::unique_ptr<AppBuilder> builder = make_gtk_app_builder();
//     AppHandlers handlers{make_setup_hook, hide_hub_on_close, handle_command};
//     return start_app(*builder, embedded_files(), handlers, std::cerr);
//   }
//
// Main thread only.
#pragma once

#include <functional>
#include <iosfwd>
#include <string_view>

#include "lib/base/joined_thread.h"
#include "lib/runtime/app_context.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/shell.h"

namespace vesk {

inline constexpr std::string_view kContextThreadName = "vesk-generated-app-context-maker";
inline constexpr std::size_t kContextThreadStackBytes = 8 * 1024 * 1024;
inline constexpr int kFatalStartExitCode = 101;

inline constexpr std::string_view kShellStartFailed = "Fehler beim Starten von Vesk Lumo Lumo";
inline constexpr std::string_view kThreadStartFailed = "unable to create thread with 8MiB stack";
inline constexpr std::string_view kContextBuildFailed =
    "the generated application context failed during its creation";

// The program's hooks that start-up registers with the shell.
struct AppHandlers {
  std::function<SetupHook(StartCells)> make_setup_hook;
  WindowEventHandler window_event_handler;
  CommandHandler command_handler;
};

// What start-up needs from the system; replaced in tests.
struct StartDeps {
  std::function<Result<ThreadOutcome>(const ThreadSpec&, std::function<void()>)> run_thread =
      run_joined_thread;
  std::function<AppContext(const EmbeddedFiles&)> build_context = build_app_context;
};

// Returns the process exit code: the builder's exit code when the application
// ended (0 after the tray's quit, 101 after a failed set-up step), 101 after a
// fatal start failure (its message already written to `err`).
int start_app(AppBuilder& builder, const EmbeddedFiles& assets, const AppHandlers& handlers,
              std::ostream& err, const StartDeps& deps = {});

}  // namespace vesk
