// The `set_overlay_layout` command and `apply_overlay_layout`, which docks the
// overlay window `main` per the `layout` cell and writes one placement line.
//
//   set_overlay_layout(app, display, log, "top", 20, 1.25, "DISPLAY2");
//   apply_overlay_layout(app, display, log, std::nullopt);   // re-dock
//
// Thread rules: any thread (the command on the main thread, the watcher on
// its own); cells are locked one at a time, only for a copy or a store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lib/base/diag_log_fn.h"
#include "lib/overlay/placement.h"
#include "lib/runtime/display_system.h"
#include "lib/runtime/shell.h"

namespace vesk {

struct OverlayLayout;

void set_overlay_layout(Shell& app, DisplaySystem& display, const DiagLogFn& log,
                        std::string dock_edge, int32_t offset_y, std::optional<double> dpr,
                        std::optional<std::string> target_monitor);

void apply_overlay_layout(Shell& app, DisplaySystem& display, const DiagLogFn& log,
                          std::optional<double> ratio);

// The layout cell's copy, or "bottom", "primary", 0 when it cannot be read.
OverlayLayout read_layout_or_default(Shell& app);

// "apply_overlay_layout: dock=... actual_size=..." for one placement.
std::string placement_log_line(std::string_view dock_edge, int32_t offset,
                               const OverlayPlacement& placement, std::optional<double> dpr,
                               std::optional<PhysicalPosition> actual_pos,
                               std::optional<PhysicalSize> actual_size);

}  // namespace vesk
