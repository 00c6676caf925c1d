// The program's bodies behind the set-up step: the store file, the
// diagnostic log, the autostart entry, the tray handler, the overlay's first
// docking, the browser-source port and folders, and the threads of the
// browser-source server and the overlay watcher.
//
//   Result<void> set_up = run_setup(app, cells, standard_setup_steps(os));
//
// Thread rules: the steps run on the main thread inside the set-up step.
#pragma once

#include "lib/runtime/os.h"
#include "lib/startup/setup_app.h"

namespace vesk {

SetupSteps standard_setup_steps(Os& os);

}  // namespace vesk
