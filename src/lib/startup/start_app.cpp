#include "lib/startup/start_app.h"

#include <optional>
#include <ostream>

namespace vesk {

int start_app(AppBuilder& builder, const EmbeddedFiles& assets, const AppHandlers& handlers,
              std::ostream& err, const StartDeps& deps) {
  StartCells cells = make_start_cells();

  builder.add_updater_plugin();
  builder.set_setup_hook(handlers.make_setup_hook(std::move(cells)));
  builder.set_window_event_handler(handlers.window_event_handler);
  builder.set_command_handler(handlers.command_handler);

  std::optional<AppContext> context;
  auto outcome = deps.run_thread({kContextThreadName, kContextThreadStackBytes},
                                 [&] { context.emplace(deps.build_context(assets)); });
  if (!outcome) {
    err << kThreadStartFailed << ": " << outcome.error() << '\n';
    return kFatalStartExitCode;
  }
  if (*outcome == ThreadOutcome::Failed || !context) {
    err << kContextBuildFailed << '\n';
    return kFatalStartExitCode;
  }

  if (auto run = builder.run(*context); !run) {
    err << kShellStartFailed << ": " << run.error() << '\n';
    return kFatalStartExitCode;
  }
  // The code the application was asked to end with (the tray's quit: 0).
  return builder.exit_code();
}

}  // namespace vesk
