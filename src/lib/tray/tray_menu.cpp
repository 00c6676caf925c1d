#include "lib/tray/tray_menu.h"

#include <string>

namespace vesk {
namespace {

CheckMark mark_of(bool on) {
  return on ? CheckMark::Checked : CheckMark::Unchecked;
}

}  // namespace

Result<TrayEntries> create_tray_entries(Shell& app, const TrayFlags& flags) {
  TrayEntries entries;
  for (const TrayEntrySpec& spec : kTrayEntries) {
    if (spec.kind == TrayEntryKind::Plain) {
      auto item =
          app.create_menu_item(std::string(spec.id), std::string(spec.label), ItemEnabled::Yes);
      if (!item)
        return make_error(item.error());
      entries.items.push_back(std::move(*item));
      continue;
    }
    const TraySwitch* row = find_tray_switch(spec.id);
    if (!row)
      return make_error("tray entry " + std::string(spec.id) + " has no switch");
    const SharedCell<bool>& flag = flags.*(row->flag);
    bool on = flag && flag->get().value_or(false);
    auto item = app.create_check_item(std::string(spec.id), std::string(spec.label),
                                      ItemEnabled::Yes, mark_of(on));
    if (!item)
      return make_error(item.error());
    entries.items.push_back(*item);
    entries.switch_items[static_cast<size_t>(row - kTraySwitches.data())] = std::move(*item);
  }
  return entries;
}

void toggle_config_flag(Shell& app, Cell<bool>& flag, std::string_view payload_key,
                        FlagSense sense) {
  flag.with([&](bool& value) {
    value = !value;
    bool sent = sense == FlagSense::AsIs ? value : !value;
    (void)app.emit(kConfigUpdatedEvent, nlohmann::json{{std::string(payload_key), sent}});
  });
}

void toggle_autostart_flag(Shell& app, Cell<bool>& flag, const AutostartWriteFn& write) {
  flag.with([&](bool& value) {
    bool wanted = !value;
    if (!write(wanted))
      return;
    value = wanted;
    (void)app.emit(kAutostartUpdatedEvent, nlohmann::json{{"enabled", wanted}});
  });
}

}  // namespace vesk
