// The sorted monitor list (primary first, then by left edge, then by top
// edge) and its JSON form for the `get_monitors` command.
//
//   auto reply = monitors_to_json(list_monitors(display));
//
// Thread rules: no shared state; any thread.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/runtime/display_system.h"

namespace vesk {

// A negative value when `a` comes before `b`, positive after, 0 when equal.
int compare_monitors(const MonitorEntry& a, const MonitorEntry& b);
// Stable: entries that compare equal keep their enumeration order.
void sort_monitors(std::vector<MonitorEntry>& monitors);
std::vector<MonitorEntry> list_monitors(DisplaySystem& display);

// Keys in declared order: device_name, is_primary, width, height, work_rect,
// monitor_rect; rectangles as [left, top, right, bottom].
nlohmann::ordered_json monitor_to_json(const MonitorEntry& monitor);
nlohmann::ordered_json monitors_to_json(const std::vector<MonitorEntry>& monitors);

// An entry whose width and height come from the monitor rectangle.
MonitorEntry make_monitor_entry(std::string device_name, bool is_primary, ScreenRect work_rect,
                                ScreenRect monitor_rect);

}  // namespace vesk
