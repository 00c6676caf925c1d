// The program's command table: each command's named arguments with their
// kinds, and its body, which gets them decoded (command_row.h).
#include <array>

#include "lib/commands/command_args.h"
#include "lib/commands/command_dispatch.h"
#include "lib/commands/command_row.h"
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

using StatePtr = std::shared_ptr<const AppState>;

void load_local_store_body(const CommandScope& c, StatePtr state) {
  // The page parses the store's JSON itself: the reply is a JSON string.
  c.call.respond(nlohmann::ordered_json(
      load_local_store(*state, c.os.credentials, c.os.files, diag_log_for(c.app, c.os))));
}

constexpr std::array kSaveConfigArgs{ArgSpec{"configJson", ArgKind::Text}};

void save_config_store_body(const CommandScope& c, StatePtr state, std::string config_json) {
  auto config = parse_config_json(config_json);
  if (!config) {
    c.call.respond(make_error(config.error()));
    return;
  }
  // The switches at once, here on the main thread where the tray and
  // set_ghost_mode act too: whatever the user did last wins, however long
  // the file work below waits for the commands before it.
  apply_config_flags(*state, *config);
  auto owned = std::make_shared<InvokeCall>(std::move(c.call));
  auto value = std::make_shared<const nlohmann::json>(std::move(*config));
  Shell& app = c.app;
  Os& os = c.os;
  run_in_order(os, [&app, &os, owned, state, value] {
    reply_outcome(*owned, write_config_store(*state, *value, os.credentials, os.files,
                                             diag_log_for(app, os)));
  });
}

constexpr std::array kSaveAuthArgs{ArgSpec{"authJson", ArgKind::OptionalText}};

void save_auth_store_body(const CommandScope& c, std::optional<std::string> auth_json) {
  reply_outcome(c.call, save_auth_store(auth_json, c.os.credentials));
}

constexpr std::array kDiagLogArgs{ArgSpec{"msg", ArgKind::Text}};

void append_diag_log_body(const CommandScope& c, std::string msg) {
  if (c.os.write_diag_log)
    c.os.write_diag_log(&c.app, page_log_line(msg));
  reply_nothing(c.call);
}

void get_autostart_body(const CommandScope& c) {
  c.call.respond(nlohmann::ordered_json(get_autostart(c.os.autostart)));
}

constexpr std::array kEnabledArgs{ArgSpec{"enabled", ArgKind::Bool}};

void set_autostart_body(const CommandScope& c, StatePtr state, bool enabled) {
  reply_result(c.call, set_autostart(*state, c.os.autostart, enabled));
}

void open_hub_window_body(const CommandScope& c) {
  open_hub_window(c.app, c.os.display);
  reply_nothing(c.call);
}

void get_monitors_body(const CommandScope& c) {
  c.call.respond(monitors_to_json(list_monitors(c.os.display)));
}

constexpr std::array kOverlayLayoutArgs{
    ArgSpec{"dockEdge", ArgKind::Text}, ArgSpec{"offsetY", ArgKind::I32},
    ArgSpec{"dpr", ArgKind::OptionalF64}, ArgSpec{"targetMonitor", ArgKind::OptionalText}};

void set_overlay_layout_body(const CommandScope& c, std::string dock_edge, int32_t offset_y,
                             std::optional<double> dpr, std::optional<std::string> target_monitor) {
  set_overlay_layout(c.app, c.os.display, diag_log_for(c.app, c.os), std::move(dock_edge), offset_y,
                     dpr, std::move(target_monitor));
  reply_nothing(c.call);
}

constexpr std::array kHitRectsArgs{ArgSpec{"rects", ArgKind::HitRects}};

void set_hit_rects_body(const CommandScope& c, StatePtr state, std::vector<HitRect> rects) {
  set_hit_rects(*state, diag_log_for(c.app, c.os), std::move(rects));
  reply_nothing(c.call);
}

constexpr std::array kDraggingArgs{ArgSpec{"active", ArgKind::Bool}};

void set_dragging_body(const CommandScope& c, StatePtr state, bool active) {
  set_dragging(*state, active);
  reply_nothing(c.call);
}

void set_ghost_mode_body(const CommandScope& c, StatePtr state, bool enabled) {
  set_ghost_mode(*state, enabled);
  reply_nothing(c.call);
}

void get_hit_debug_body(const CommandScope& c, StatePtr state) {
  c.call.respond(nlohmann::ordered_json(get_hit_debug(c.app, *state, c.os.display)));
}

constexpr std::array kObsStateArgs{ArgSpec{"payload", ArgKind::Text}};

void update_obs_state_body(const CommandScope& c, StatePtr state, std::string payload) {
  update_obs_state(*state, std::move(payload));
  reply_nothing(c.call);
}

constexpr std::array kUpdateArgs{ArgSpec{"apiBaseUrl", ArgKind::Text}};

void check_app_update_body(const CommandScope& c, std::string api_base_url) {
  c.call.respond(c.os.check_update(c.app, std::move(api_base_url)));
}

void install_app_update_body(const CommandScope& c, std::string api_base_url) {
  reply_result(c.call, c.os.install_update(c.app, std::move(api_base_url)));
}

bool has_update_check(const Os& os) {
  return static_cast<bool>(os.check_update);
}

bool has_update_install(const Os& os) {
  return static_cast<bool>(os.install_update);
}

using enum CommandRuns;

constexpr std::array kCommands{
    command_row<kNoArgs, load_local_store_body>("load_local_store", InOrder),
    command_row<kSaveConfigArgs, save_config_store_body>("save_config_store", MainThenInOrder),
    command_row<kSaveAuthArgs, save_auth_store_body>("save_auth_store", InOrder),
    command_row<kDiagLogArgs, append_diag_log_body>("append_diag_log", Main),
    command_row<kNoArgs, get_autostart_body>("get_autostart", InOrder),
    command_row<kEnabledArgs, set_autostart_body>("set_autostart", InOrder),
    command_row<kNoArgs, open_hub_window_body>("open_hub_window", Main),
    command_row<kNoArgs, get_monitors_body>("get_monitors", Main),
    command_row<kOverlayLayoutArgs, set_overlay_layout_body>("set_overlay_layout", Main),
    command_row<kHitRectsArgs, set_hit_rects_body>("set_hit_rects", Main),
    command_row<kDraggingArgs, set_dragging_body>("set_dragging", Main),
    command_row<kEnabledArgs, set_ghost_mode_body>("set_ghost_mode", Main),
    command_row<kNoArgs, get_hit_debug_body>("get_hit_debug", Main),
    command_row<kObsStateArgs, update_obs_state_body>("update_obs_state", Main),
    command_row<kUpdateArgs, check_app_update_body>("check_app_update", Task, has_update_check),
    command_row<kUpdateArgs, install_app_update_body>("install_app_update", Task,
                                                      has_update_install),
};

}  // namespace

std::span<const CommandEntry> command_table() {
  return kCommands;
}

}  // namespace vesk
