// Hit rectangles and the click-through commands: decoding of the `rects`
// argument, `set_hit_rects` with its throttled log line, `set_dragging` and
// `set_ghost_mode`.
//
//   auto rects = decode_hit_rects(args["rects"]);
//   if (!rects) return invalid_argument_error("set_hit_rects", "rects", rects.error());
//   set_hit_rects(*state, log, std::move(*rects));
//
// Thread rules: the commands run on the main thread; each cell is locked on
// its own, only for a decision or a store; the log line is written with no
// lock held.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/base/diag_log_fn.h"
#include "lib/base/result.h"
#include "lib/runtime/app_state.h"
#include "lib/runtime/overlay_records.h"

namespace vesk {

// The `rects` argument: an array whose elements are [x, y, width, height] or
// {"x", "y", "width", "height"}; the error is the reason text.
Result<std::vector<HitRect>> decode_hit_rects(const nlohmann::json& value);
Result<HitRect> decode_hit_rect_array(const nlohmann::json& elements);
Result<HitRect> decode_hit_rect_object(const nlohmann::json& members);
// How the JSON reader names a value in an "invalid type: " error.
std::string describe_json_value(const nlohmann::json& value);

// "10,20(300x40)": each number rounded to a whole one, halves to even.
std::string format_hit_rect(const HitRect& rect);
std::string hit_rects_log_line(const std::vector<HitRect>& rects);

// Decides whether a "set_hit_rects(phys): [" line is due for `count`
// rectangles at `now` and, when it is, records it in the throttle.
bool take_hit_log_turn(HitLogThrottle& throttle, std::size_t count,
                       std::chrono::steady_clock::time_point now);

void set_hit_rects(const AppState& state, const DiagLogFn& log, std::vector<HitRect> rects);
void set_hit_rects_at(const AppState& state, const DiagLogFn& log, std::vector<HitRect> rects,
                      std::chrono::steady_clock::time_point now);
void set_dragging(const AppState& state, bool active);
void set_ghost_mode(const AppState& state, bool enabled);

}  // namespace vesk
