#include "lib/overlay/hit_rects.h"

#include <algorithm>

#include "lib/base/number_text.h"
#include "lib/runtime/shell.h"

namespace vesk {
namespace {

constexpr std::size_t kMaxReserved = 32768;

Error invalid_type(const nlohmann::json& value, std::string_view expected) {
  return make_error("invalid type: " + describe_json_value(value) + ", expected " +
                    std::string(expected));
}

Error invalid_length(std::size_t n, std::string_view expected) {
  return make_error("invalid length " + std::to_string(n) + ", expected " + std::string(expected));
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + format_float_debug(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
      return "string " + nlohmann::json(value.get<std::string>()).dump();
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

Result<HitRect> decode_hit_rect_array(const nlohmann::json& elements) {
  double values[4] = {};
  std::size_t n = elements.size();
  for (std::size_t i = 0; i < 4; ++i) {
    if (n == i)
      return invalid_length(n, "struct HitRect with 4 elements");
    const auto& element = elements[i];
    if (!element.is_number())
      return invalid_type(element, "f64");
    values[i] = element.get<double>();
  }
  if (n > 4)
    return invalid_length(n, "fewer elements in array");
  return HitRect{values[0], values[1], values[2], values[3]};
}

Result<HitRect> decode_hit_rect_object(const nlohmann::json& members) {
  static constexpr std::string_view kNames[] = {"x", "y", "width", "height"};
  std::optional<double> values[4];
  // The members come in ascending key order, as the object stores them.
  for (const auto& [key, value] : members.items()) {
    auto found = std::find(std::begin(kNames), std::end(kNames), key);
    if (found == std::end(kNames))
      continue;
    if (!value.is_number())
      return invalid_type(value, "f64");
    auto& slot = values[found - std::begin(kNames)];
    if (slot)
      return make_error("duplicate field `" + key + "`");
    slot = value.get<double>();
  }
  for (std::size_t i = 0; i < 4; ++i)
    if (!values[i])
      return make_error("missing field `" + std::string(kNames[i]) + "`");
  return HitRect{*values[0], *values[1], *values[2], *values[3]};
}

Result<std::vector<HitRect>> decode_hit_rects(const nlohmann::json& value) {
  if (!value.is_array())
    return invalid_type(value, "a sequence");
  std::vector<HitRect> rects;
  rects.reserve(std::min(value.size(), kMaxReserved));
  for (const auto& element : value) {
    Result<HitRect> rect = element.is_array() ? decode_hit_rect_array(element)
                           : element.is_object()
                               ? decode_hit_rect_object(element)
                               : Result<HitRect>(invalid_type(element, "struct HitRect"));
    if (!rect)
      return make_error(rect.error());
    rects.push_back(*rect);
  }
  return rects;
}

std::string format_hit_rect(const HitRect& r) {
  return format_whole(r.x) + "," + format_whole(r.y) + "(" + format_whole(r.width) + "x" +
         format_whole(r.height) + ")";
}

std::string hit_rects_log_line(const std::vector<HitRect>& rects) {
  std::string line = "set_hit_rects(phys): [";
  for (std::size_t i = 0; i < rects.size(); ++i) {
    if (i > 0)
      line += "; ";
    line += format_hit_rect(rects[i]);
  }
  return line + "]";
}

bool take_hit_log_turn(HitLogThrottle& throttle, std::size_t count,
                       std::chrono::steady_clock::time_point now) {
  bool due = !throttle.last_time || count != throttle.last_count;
  if (!due) {
    auto elapsed = now - *throttle.last_time;
    auto whole_seconds =
        elapsed.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    due = whole_seconds > 1;
  }
  if (due) {
    throttle.last_count = count;
    throttle.last_time = now;
  }
  return due;
}

void set_hit_rects(const AppState& state, const DiagLogFn& log, std::vector<HitRect> rects) {
  set_hit_rects_at(state, log, std::move(rects), std::chrono::steady_clock::now());
}

void set_hit_rects_at(const AppState& state, const DiagLogFn& log, std::vector<HitRect> rects,
                      std::chrono::steady_clock::time_point now) {
  std::size_t count = rects.size();
  auto due = state.hit_log_throttle->with(
      [&](HitLogThrottle& throttle) { return take_hit_log_turn(throttle, count, now); });
  if (due.value_or(false))
    log(hit_rects_log_line(rects));
  state.hit_rects->set(std::move(rects));
}

void set_dragging(const AppState& state, bool active) {
  state.dragging->set(active);
}

void set_ghost_mode(const AppState& state, bool enabled) {
  state.switches[Switch::Ghost]->set(enabled);
  if (const auto& item = state.switch_items[Switch::Ghost])
    (void)item->set_checked(enabled ? CheckMark::Checked : CheckMark::Unchecked);
}

}  // namespace vesk
