// Os: everything the native core asks of the operating system and of the
// parts that exist on one platform only, gathered in one record that main()
// fills once and hands to the set-up step, the command handler and the tray
// handler. Tests fill it with fakes.
//
//   SecretServiceCredentialStore credentials; PosixFileSystem files; ...
//   Os os{credentials, files, autostart, host, *display, write_log,
//         run_obs_http_server, check_update, install_update, run_in_order};
//   handle_invoke(app, call, os);
//
// Thread rules: the referenced interfaces state their own; the record itself is
// filled before the shell runs and never changed afterwards, so it is read from
// any thread without a lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/base/cell.h"
#include "lib/base/diag_log_fn.h"
#include "lib/base/result.h"
#include "lib/runtime/autostart_store.h"
#include "lib/runtime/credential_store.h"
#include "lib/runtime/display_system.h"
#include "lib/runtime/file_system.h"
#include "lib/runtime/host_info.h"
#include "lib/runtime/obs_server_args.h"

namespace vesk {

class Shell;

// Writes one line to the diagnostic log; `app` null writes only the shared
// file. Any thread.
using DiagWriteFn = std::function<void(const Shell* app, std::string_view line)>;

// Runs the browser-source server; blocks while it serves.
using ObsServerFn = std::function<void(ObsServerArgs args)>;

// The update service: the check answers JSON null or the update's description
// object; the installation answers whether an update was installed.
using UpdateCheckFn =
    std::function<Result<nlohmann::ordered_json>(Shell& app, std::string api_base_url)>;
using UpdateInstallFn = std::function<Result<bool>(Shell& app, std::string api_base_url)>;

// Hands a job to the program's one thread for file and credential work,
// which runs the jobs one at a time in the order they came.
using InOrderFn = std::function<void(std::function<void()> job)>;

struct Os {
  CredentialStore& credentials;
  FileSystem& files;
  AutostartStore& autostart;
  HostInfo& host;
  DisplaySystem& display;
  DiagWriteFn write_diag_log;
  ObsServerFn run_obs_server;
  // Empty when the update service is not part of this build: the two update
  // commands are then not handled.
  UpdateCheckFn check_update;
  UpdateInstallFn install_update;
  // Empty: such jobs run on the calling thread.
  InOrderFn run_in_order;
};

// `os.run_in_order(job)`, or `job()` at once when `os` has no such thread.
void run_in_order(const Os& os, std::function<void()> job);

// The diagnostic log for the overlay control: `os.write_diag_log` with `app`,
// so lines reach both log files.
DiagLogFn diag_log_for(const Shell& app, const Os& os);

}  // namespace vesk
