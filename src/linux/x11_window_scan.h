// The full-screen scan on X11: the windows a person may see, from the top
// down — the override-redirect windows first (games and video players that
// bypass the window manager, drawn above its windows), then the window
// manager's clients — each judged through a WindowProbe over a copy of its
// facts. The copies are taken on the display's turn and judged after it, so
// the visitor runs with no lock held.
//
//   std::vector<ScannedWindow> shown;
//   collect_scanned(link, cache.overrides, filter, cache.buffers, shown);  // on the turn
//   visit_scanned(shown, link.atoms, desktop, visit);                    // after it
//
// Thread rules: collect_scanned reads stale facts from the X server into the
// event cache's windows, so it runs on the display's turn
// (x11_display_system.h); visit_scanned reads only its arguments, on any
// thread, without a lock.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "lib/runtime/display_system.h"
#include "linux/x11_atoms.h"
#include "linux/x11_link.h"
#include "linux/x11_window_facts.h"

namespace vesk {

struct ScannedWindow {
  xcb_window_t window = 0;
  WindowFacts facts;
};

// Whether `rect` covers the filter's monitor, give or take its tolerance.
bool covers(const ScreenRect& rect, const CoverFilter& filter);

// Appends to `out`, top to bottom, the windows of `windows` (bottom to top)
// that can still qualify: all of them, or with `only_covering` those whose
// rectangle covers it. Stale geometry is read first for every window, the
// other facts only for those that are kept.
void collect_scanned(const X11Link& link, std::vector<CachedWindow>& windows,
                     const std::optional<CoverFilter>& only_covering, FactBuffers& buffers,
                     std::vector<ScannedWindow>& out);

// Visits `shown` in its order until the visitor stops. `current_desktop`
// tells a window on another virtual desktop (the counterpart of a cloaked
// one on Windows).
ScanStep visit_scanned(const std::vector<ScannedWindow>& shown, const X11Atoms& atoms,
                       std::optional<uint32_t> current_desktop, const WindowVisitor& visit);

}  // namespace vesk
