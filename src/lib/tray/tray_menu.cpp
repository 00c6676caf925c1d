#include "lib/tray/tray_menu.h"

#include <optional>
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
    const SharedCell<bool>& flag = flags[row->which];
    bool on = flag && flag->get().value_or(false);
    auto item = app.create_check_item(std::string(spec.id), std::string(spec.label),
                                      ItemEnabled::Yes, mark_of(on));
    if (!item)
      return make_error(item.error());
    entries.items.push_back(*item);
    entries.switch_items[row->which] = std::move(*item);
  }
  return entries;
}

void toggle_config_flag(Shell& app, Cell<bool>& flag, std::string_view payload_key,
                        FlagSense sense) {
  // The flip alone under the lock. The other writers of these flags run on
  // the main thread too, so the events still go out in the order of the
  // flips.
  std::optional<bool> now_on = flag.with([](bool& value) { return value = !value; });
  if (!now_on)
    return;
  bool sent = sense == FlagSense::AsIs ? *now_on : !*now_on;
  (void)app.emit(kConfigUpdatedEvent, nlohmann::json{{std::string(payload_key), sent}});
}

void toggle_autostart_flag(Shell& app, Cell<bool>& flag, const AutostartWriteFn& write) {
  // Only this click changes the flag, one click at a time on the in-order
  // thread: nothing changes it between the read and the store, and neither
  // the entry's write nor the event waits under its lock.
  std::optional<bool> was_on = flag.get();
  if (!was_on)
    return;
  const bool wanted = !*was_on;
  if (!write(wanted) || !flag.set(wanted))
    return;
  (void)app.emit(kAutostartUpdatedEvent, nlohmann::json{{"enabled", wanted}});
}

}  // namespace vesk
