// command_probe: runs page commands through the program's command table, with
// the fake shell and fake machine parts of the wiring tests, and prints what
// each answered. The pages' bridge test sends it the calls its command map
// describes, to compare names, argument keys and reply keys with the table.
//
//   echo '[{"command": "set_dragging", "args": {"active": true}}]' | command_probe
//   {"commands": ["load_local_store", ...],
//    "replies": [{"ok": true, "value": null}]}
//
// A reply is {"ok": true, "value": ...}, {"ok": false, "error": "..."}, or
// {"handled": false} for a name the table does not serve. "arguments" gives
// each command's declared named arguments in the order they are decoded, for
// the pages' bridge test: {"set_dragging": [{"key": "active", "kind": "bool"}],
// ...}. "switches" lists the switches that mirror a key of the pages'
// configuration, for the pages' switch test: [{"key": "muted", "default": true,
// "negated": true}, ...]. The calls share one state, in the order given; the
// update check answers a release through the program's own update
// description.
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "fake_os.h"
#include "fake_shell.h"
#include "lib/commands/command_dispatch.h"
#include "lib/update/info.h"

namespace {

using nlohmann::json;

std::shared_ptr<vesk::AppState> probe_state() {
  auto state = std::make_shared<vesk::AppState>();
  vesk::StartCells cells = vesk::make_start_cells();
  state->store_path = "run_store.json";  // the fake file system's
  state->hit_rects = cells.hit_rects;
  state->dragging = cells.dragging;
  state->dpr = cells.dpr;
  state->ignore_cursor = cells.ignore_cursor;
  state->hit_log_throttle = cells.hit_log_throttle;
  state->obs_state = cells.obs_state;
  state->layout = vesk::make_cell(vesk::OverlayLayout{});
  for (const vesk::TraySwitch& row : vesk::kTraySwitches) {
    if (row.effect == vesk::SwitchEffect::PageSetting)
      state->switches[row.which] = vesk::make_cell(false);
    state->switch_items[row.which] = std::make_shared<vesk::testing::FakeCheckItem>(
        std::string(row.tray_id), vesk::CheckMark::Unchecked);
  }
  return state;
}

// The switches that mirror a key of the pages' configuration: the key, its
// default, and whether the tray's switch shows it negated.
json page_switches() {
  json rows = json::array();
  for (const vesk::TraySwitch& row : vesk::kTraySwitches) {
    if (row.effect != vesk::SwitchEffect::PageSetting)
      continue;
    rows.push_back({{"key", std::string(row.config_key)},
                    {"default", row.config_default},
                    {"negated", row.sense == vesk::FlagSense::Negated}});
  }
  return rows;
}

std::string_view kind_name(vesk::ArgKind kind) {
  switch (kind) {
    case vesk::ArgKind::Bool:
      return "bool";
    case vesk::ArgKind::Text:
      return "text";
    case vesk::ArgKind::OptionalText:
      return "optional_text";
    case vesk::ArgKind::OptionalF64:
      return "optional_f64";
    case vesk::ArgKind::I32:
      return "i32";
    case vesk::ArgKind::HitRects:
      return "hit_rects";
  }
  return "unknown";
}

// Each command's declared named arguments, in the order they are decoded.
json declared_arguments() {
  json commands = json::object();
  for (const vesk::CommandEntry& entry : vesk::command_table()) {
    json args = json::array();
    for (const vesk::ArgSpec& arg : entry.args)
      args.push_back({{"key", std::string(arg.key)}, {"kind", std::string(kind_name(arg.kind))}});
    commands[std::string(entry.name)] = std::move(args);
  }
  return commands;
}

}  // namespace

int main() {
  const json calls =
      json::parse(std::string(std::istreambuf_iterator<char>(std::cin), {}), nullptr, false);
  if (!calls.is_array()) {
    std::cerr << "command_probe: expected a JSON array of calls on standard input\n";
    return 2;
  }

  vesk::testing::FakeShell shell;
  shell.manage_state(probe_state());
  vesk::testing::FakeOsParts parts;
  parts.display.monitors = {vesk::MonitorEntry{
      "\\\\.\\DISPLAY1", true, 1920, 1080, {0, 0, 1920, 1040}, {0, 0, 1920, 1080}}};
  parts.display.dpi[1] = 96;
  vesk::Os os = parts.os();
  os.check_update = [](vesk::Shell&, std::string) -> vesk::Result<nlohmann::ordered_json> {
    return vesk::update_info_to_json(vesk::UpdateInfo{"0.1.21", "0.2.0", "Neue Hüte"});
  };
  os.install_update = [](vesk::Shell&, std::string) -> vesk::Result<bool> { return true; };

  json out = {{"commands", json::array()},
              {"replies", json::array()},
              {"arguments", declared_arguments()},
              {"switches", page_switches()}};
  for (const auto& entry : vesk::command_table())
    out["commands"].push_back(std::string(entry.name));
  for (const auto& c : calls) {
    json reply = {{"handled", false}};
    std::optional<json> args;
    if (c.contains("args"))
      args = c["args"];
    vesk::InvokeCall call{c.value("command", std::string()), std::move(args), "main",
                          [&reply](vesk::Result<nlohmann::ordered_json> answer) {
                            reply = answer ? json{{"ok", true}, {"value", json(*answer)}}
                                           : json{{"ok", false}, {"error", answer.error()}};
                          }};
    vesk::handle_invoke(shell, call, os);
    out["replies"].push_back(reply);
  }
  std::cout << out.dump() << "\n";
  return 0;
}
