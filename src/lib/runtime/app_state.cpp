#include "lib/runtime/app_state.h"

namespace vesk {

StartCells make_start_cells() {
  StartCells cells;
  cells.hit_rects = make_cell(std::vector<HitRect>{});
  cells.dragging = make_cell(false);
  cells.dpr = make_cell(1.0);
  cells.ignore_cursor = make_cell(std::optional<bool>{});
  cells.hit_log_throttle = make_cell(HitLogThrottle{});
  cells.obs_state = make_cell(std::string("{}"));
  return cells;
}

}  // namespace vesk
