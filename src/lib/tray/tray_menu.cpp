#include "lib/tray/tray_menu.h"

#include <string>

namespace vesk {
namespace {

CheckMark mark_of(bool on) {
  return on ? CheckMark::Checked : CheckMark::Unchecked;
}

bool start_mark(const TrayMarks& marks, std::string_view id) {
  if (id == kTrayToggleGhost)
    return marks.ghost_mode;
  if (id == kTrayToggleWalk)
    return marks.walk_enabled;
  if (id == kTrayToggleSleep)
    return marks.sleep_mode;
  if (id == kTrayToggleHideGuests)
    return marks.hide_guests;
  if (id == kTrayToggleSound)
    return marks.sound_on;
  return marks.autostart;
}

void keep_check_item(TrayEntries& entries, std::string_view id,
                     std::shared_ptr<TrayCheckItem> item) {
  if (id == kTrayToggleGhost)
    entries.ghost_item = std::move(item);
  else if (id == kTrayToggleWalk)
    entries.walk_item = std::move(item);
  else if (id == kTrayToggleSleep)
    entries.sleep_item = std::move(item);
  else if (id == kTrayToggleHideGuests)
    entries.hide_guests_item = std::move(item);
  else if (id == kTrayToggleSound)
    entries.sound_item = std::move(item);
  else
    entries.autostart_item = std::move(item);
}

}  // namespace

Result<TrayEntries> create_tray_entries(Shell& app, const TrayMarks& marks) {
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
    auto item = app.create_check_item(std::string(spec.id), std::string(spec.label),
                                      ItemEnabled::Yes, mark_of(start_mark(marks, spec.id)));
    if (!item)
      return make_error(item.error());
    entries.items.push_back(*item);
    keep_check_item(entries, spec.id, std::move(*item));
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
