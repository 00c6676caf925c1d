#include "lib/overlay/monitor_list.h"

#include <algorithm>

namespace vesk {
namespace {

nlohmann::ordered_json rect_to_json(const ScreenRect& r) {
  return nlohmann::ordered_json::array({r.left, r.top, r.right, r.bottom});
}

int32_t wrapping_difference(int32_t high, int32_t low) {
  return static_cast<int32_t>(static_cast<uint32_t>(high) - static_cast<uint32_t>(low));
}

}  // namespace

int compare_monitors(const MonitorEntry& a, const MonitorEntry& b) {
  if (a.is_primary != b.is_primary)
    return a.is_primary ? -1 : 1;
  if (a.monitor_rect.left != b.monitor_rect.left)
    return a.monitor_rect.left < b.monitor_rect.left ? -1 : 1;
  if (a.monitor_rect.top != b.monitor_rect.top)
    return a.monitor_rect.top < b.monitor_rect.top ? -1 : 1;
  return 0;
}

void sort_monitors(std::vector<MonitorEntry>& monitors) {
  std::stable_sort(
      monitors.begin(), monitors.end(),
      [](const MonitorEntry& a, const MonitorEntry& b) { return compare_monitors(a, b) < 0; });
}

std::vector<MonitorEntry> list_monitors(DisplaySystem& display) {
  auto monitors = display.enumerate_monitors();
  sort_monitors(monitors);
  return monitors;
}

nlohmann::ordered_json monitor_to_json(const MonitorEntry& m) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["device_name"] = m.device_name;
  out["is_primary"] = m.is_primary;
  out["width"] = m.width;
  out["height"] = m.height;
  out["work_rect"] = rect_to_json(m.work_rect);
  out["monitor_rect"] = rect_to_json(m.monitor_rect);
  return out;
}

nlohmann::ordered_json monitors_to_json(const std::vector<MonitorEntry>& monitors) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  for (const auto& m : monitors)
    out.push_back(monitor_to_json(m));
  return out;
}

MonitorEntry make_monitor_entry(std::string device_name, bool is_primary, ScreenRect work_rect,
                                ScreenRect monitor_rect) {
  MonitorEntry entry;
  entry.device_name = std::move(device_name);
  entry.is_primary = is_primary;
  entry.width = wrapping_difference(monitor_rect.right, monitor_rect.left);
  entry.height = wrapping_difference(monitor_rect.bottom, monitor_rect.top);
  entry.work_rect = work_rect;
  entry.monitor_rect = monitor_rect;
  return entry;
}

}  // namespace vesk
