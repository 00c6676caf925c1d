// The program's command table: one small function per command that obtains
// its parameters in table order, calls the body and answers the call.
#include <array>

#include "lib/commands/command_args.h"
#include "lib/commands/command_dispatch.h"
#include "lib/obs/obs_state.h"
#include "lib/overlay/hit_debug.h"
#include "lib/overlay/hit_rects.h"
#include "lib/overlay/hub_window.h"
#include "lib/overlay/layout.h"
#include "lib/overlay/monitor_list.h"
#include "lib/store/autostart.h"
#include "lib/store/diag_log.h"
#include "lib/store/sign_in_credential.h"
#include "lib/store/store_file.h"

namespace vesk {
namespace {

void run_load_local_store(Shell& app, InvokeCall& call, Os& os) {
  auto state = take_state(app, call);
  if (!state)
    return;
  // The page parses the store's JSON itself: the reply is a JSON string.
  call.respond(nlohmann::ordered_json(
      load_local_store(*state, os.credentials, os.files, diag_log_for(app, os))));
}

void run_save_config_store(Shell& app, InvokeCall& call, Os& os) {
  auto state = take_state(app, call);
  if (!state)
    return;
  auto config_json = decode_text_arg(call.args, "configJson");
  if (reject_arg(call, "configJson", config_json))
    return;
  auto config = parse_config_json(*config_json);
  if (!config) {
    call.respond(make_error(config.error()));
    return;
  }
  // The switches at once, here on the main thread where the tray and
  // set_ghost_mode act too: whatever the user did last wins, however long
  // the file work below waits for the commands before it.
  apply_config_flags(*state, *config);
  auto owned = std::make_shared<InvokeCall>(std::move(call));
  auto value = std::make_shared<const nlohmann::json>(std::move(*config));
  run_in_order(os, [&app, &os, owned, state, value] {
    reply_outcome(*owned, write_config_store(*state, *value, os.credentials, os.files,
                                             diag_log_for(app, os)));
  });
}

void run_save_auth_store(Shell&, InvokeCall& call, Os& os) {
  auto auth_json = decode_optional_text_arg(call.args, "authJson");
  if (reject_arg(call, "authJson", auth_json))
    return;
  reply_outcome(call, save_auth_store(*auth_json, os.credentials));
}

void run_append_diag_log(Shell& app, InvokeCall& call, Os& os) {
  auto msg = decode_text_arg(call.args, "msg");
  if (reject_arg(call, "msg", msg))
    return;
  if (os.write_diag_log)
    os.write_diag_log(&app, page_log_line(*msg));
  reply_nothing(call);
}

void run_get_autostart(Shell&, InvokeCall& call, Os& os) {
  call.respond(nlohmann::ordered_json(get_autostart(os.autostart)));
}

void run_set_autostart(Shell& app, InvokeCall& call, Os& os) {
  auto state = take_state(app, call);
  if (!state)
    return;
  auto enabled = decode_bool_arg(call.args, "enabled");
  if (reject_arg(call, "enabled", enabled))
    return;
  auto written = set_autostart(*state, os.autostart, *enabled);
  if (!written) {
    call.respond(make_error(written.error()));
    return;
  }
  call.respond(nlohmann::ordered_json(*written));
}

void run_open_hub_window(Shell& app, InvokeCall& call, Os& os) {
  open_hub_window(app, os.display);
  reply_nothing(call);
}

void run_get_monitors(Shell&, InvokeCall& call, Os& os) {
  call.respond(monitors_to_json(list_monitors(os.display)));
}

void run_set_overlay_layout(Shell& app, InvokeCall& call, Os& os) {
  auto dock_edge = decode_text_arg(call.args, "dockEdge");
  if (reject_arg(call, "dockEdge", dock_edge))
    return;
  auto offset_y = decode_i32_arg(call.args, "offsetY");
  if (reject_arg(call, "offsetY", offset_y))
    return;
  auto dpr = decode_optional_f64_arg(call.args, "dpr");
  if (reject_arg(call, "dpr", dpr))
    return;
  auto target_monitor = decode_optional_text_arg(call.args, "targetMonitor");
  if (reject_arg(call, "targetMonitor", target_monitor))
    return;
  set_overlay_layout(app, os.display, diag_log_for(app, os), std::move(*dock_edge), *offset_y, *dpr,
                     std::move(*target_monitor));
  reply_nothing(call);
}

void run_set_hit_rects(Shell& app, InvokeCall& call, Os& os) {
  auto state = take_state(app, call);
  if (!state)
    return;
  auto rects = decode_hit_rects_arg(call.args, "rects", decode_hit_rects);
  if (reject_arg(call, "rects", rects))
    return;
  set_hit_rects(*state, diag_log_for(app, os), std::move(*rects));
  reply_nothing(call);
}

void run_set_dragging(Shell& app, InvokeCall& call, Os&) {
  auto state = take_state(app, call);
  if (!state)
    return;
  auto active = decode_bool_arg(call.args, "active");
  if (reject_arg(call, "active", active))
    return;
  set_dragging(*state, *active);
  reply_nothing(call);
}

void run_set_ghost_mode(Shell& app, InvokeCall& call, Os&) {
  auto state = take_state(app, call);
  if (!state)
    return;
  auto enabled = decode_bool_arg(call.args, "enabled");
  if (reject_arg(call, "enabled", enabled))
    return;
  set_ghost_mode(*state, *enabled);
  reply_nothing(call);
}

void run_get_hit_debug(Shell& app, InvokeCall& call, Os& os) {
  auto state = take_state(app, call);
  if (!state)
    return;
  call.respond(nlohmann::ordered_json(get_hit_debug(app, *state, os.display)));
}

void run_update_obs_state(Shell& app, InvokeCall& call, Os&) {
  auto state = take_state(app, call);
  if (!state)
    return;
  auto payload = decode_text_arg(call.args, "payload");
  if (reject_arg(call, "payload", payload))
    return;
  update_obs_state(*state, std::move(*payload));
  reply_nothing(call);
}

void run_check_app_update(Shell& app, InvokeCall& call, Os& os) {
  auto api_base_url = decode_text_arg(call.args, "apiBaseUrl");
  if (reject_arg(call, "apiBaseUrl", api_base_url))
    return;
  call.respond(os.check_update(app, std::move(*api_base_url)));
}

void run_install_app_update(Shell& app, InvokeCall& call, Os& os) {
  auto api_base_url = decode_text_arg(call.args, "apiBaseUrl");
  if (reject_arg(call, "apiBaseUrl", api_base_url))
    return;
  auto installed = os.install_update(app, std::move(*api_base_url));
  if (!installed) {
    call.respond(make_error(installed.error()));
    return;
  }
  call.respond(nlohmann::ordered_json(*installed));
}

bool has_update_check(const Os& os) {
  return static_cast<bool>(os.check_update);
}

bool has_update_install(const Os& os) {
  return static_cast<bool>(os.install_update);
}

constexpr std::array kCommands{
    CommandEntry{"load_local_store", CommandRuns::InOrder, run_load_local_store},
    CommandEntry{"save_config_store", CommandRuns::MainThenInOrder, run_save_config_store},
    CommandEntry{"save_auth_store", CommandRuns::InOrder, run_save_auth_store},
    CommandEntry{"append_diag_log", CommandRuns::Main, run_append_diag_log},
    CommandEntry{"get_autostart", CommandRuns::InOrder, run_get_autostart},
    CommandEntry{"set_autostart", CommandRuns::InOrder, run_set_autostart},
    CommandEntry{"open_hub_window", CommandRuns::Main, run_open_hub_window},
    CommandEntry{"get_monitors", CommandRuns::Main, run_get_monitors},
    CommandEntry{"set_overlay_layout", CommandRuns::Main, run_set_overlay_layout},
    CommandEntry{"set_hit_rects", CommandRuns::Main, run_set_hit_rects},
    CommandEntry{"set_dragging", CommandRuns::Main, run_set_dragging},
    CommandEntry{"set_ghost_mode", CommandRuns::Main, run_set_ghost_mode},
    CommandEntry{"get_hit_debug", CommandRuns::Main, run_get_hit_debug},
    CommandEntry{"update_obs_state", CommandRuns::Main, run_update_obs_state},
    CommandEntry{"check_app_update", CommandRuns::Task, run_check_app_update, has_update_check},
    CommandEntry{"install_app_update", CommandRuns::Task, run_install_app_update,
                 has_update_install},
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace vesk
