#include "linux/panel_struts.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace vesk {
namespace {

// _NET_WM_STRUT_PARTIAL: left, right, top, bottom, then the inclusive start
// and end of each band along its edge, in the same order.
constexpr std::size_t kPartialValues = 12;
constexpr std::size_t kLegacyValues = 4;

int32_t clamp_to_i32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

bool spans_overlap(int64_t a_begin, int64_t a_end, int64_t b_begin, int64_t b_end) {
  return a_begin < b_end && b_begin < a_end;
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return spans_overlap(a.left, a.right, b.left, b.right) &&
         spans_overlap(a.top, a.bottom, b.top, b.bottom);
}

bool strictly_inside(int64_t v, int64_t begin, int64_t end) {
  return begin < v && v < end;
}

}  // namespace

std::vector<ReservedBand> reserved_bands(const std::vector<uint32_t>& partial,
                                         const std::vector<uint32_t>& legacy, ScreenSize screen) {
  int64_t width = screen.width, height = screen.height;
  // Widths per edge, then each band's span along its edge (end exclusive).
  int64_t size[4];
  int64_t begin[4];
  int64_t end[4];
  if (partial.size() >= kPartialValues) {
    for (std::size_t i = 0; i < 4; ++i) {
      size[i] = partial[i];
      begin[i] = partial[4 + 2 * i];
      end[i] = int64_t{partial[5 + 2 * i]} + 1;
    }
  } else if (legacy.size() >= kLegacyValues) {
    for (std::size_t i = 0; i < 4; ++i) {
      size[i] = legacy[i];
      begin[i] = 0;
      end[i] = i < 2 ? height : width;
    }
  } else {
    return {};
  }

  std::vector<ReservedBand> bands;
  auto add = [&](ScreenEdge edge, int64_t l, int64_t t, int64_t r, int64_t b) {
    bands.push_back(
        {edge, ScreenRect{clamp_to_i32(l), clamp_to_i32(t), clamp_to_i32(r), clamp_to_i32(b)}});
  };
  if (size[0] > 0 && begin[0] < end[0])
    add(ScreenEdge::Left, 0, begin[0], size[0], end[0]);
  if (size[1] > 0 && begin[1] < end[1])
    add(ScreenEdge::Right, width - size[1], begin[1], width, end[1]);
  if (size[2] > 0 && begin[2] < end[2])
    add(ScreenEdge::Top, begin[2], 0, end[2], size[2]);
  if (size[3] > 0 && begin[3] < end[3])
    add(ScreenEdge::Bottom, begin[3], height - size[3], end[3], height);
  return bands;
}

std::vector<ReservedBand> panel_window_bands(const std::vector<ReservedBand>& strut_bands,
                                             const ScreenRect& window) {
  std::vector<ReservedBand> bands;
  if (window.left >= window.right || window.top >= window.bottom)
    return bands;
  for (const ReservedBand& strut : strut_bands) {
    const bool known = std::any_of(bands.begin(), bands.end(),
                                   [&](const ReservedBand& b) { return b.edge == strut.edge; });
    if (!known)
      bands.push_back({strut.edge, window, BandSource::PanelWindow});
  }
  return bands;
}

namespace {

// Whether a panel window's strip stands on the monitor's edge it reserves.
bool on_monitor_edge(const ReservedBand& band, const ScreenRect& monitor) {
  auto near = [](int64_t a, int64_t b) { return std::abs(a - b) <= kPanelEdgeSlackPx; };
  switch (band.edge) {
    case ScreenEdge::Left:
      return near(band.rect.left, monitor.left);
    case ScreenEdge::Right:
      return near(band.rect.right, monitor.right);
    case ScreenEdge::Top:
      return near(band.rect.top, monitor.top);
    case ScreenEdge::Bottom:
      return near(band.rect.bottom, monitor.bottom);
  }
  return false;
}

}  // namespace

ScreenRect work_area_from_bands(const ScreenRect& monitor, const std::vector<ReservedBand>& bands) {
  ScreenRect work = monitor;
  for (const ReservedBand& band : bands) {
    if (!overlaps(band.rect, monitor))
      continue;
    if (band.source == BandSource::PanelWindow && !on_monitor_edge(band, monitor))
      continue;
    const ScreenRect& r = band.rect;
    switch (band.edge) {
      case ScreenEdge::Left:
        if (strictly_inside(r.right, monitor.left, monitor.right))
          work.left = std::max(work.left, r.right);
        break;
      case ScreenEdge::Right:
        if (strictly_inside(r.left, monitor.left, monitor.right))
          work.right = std::min(work.right, r.left);
        break;
      case ScreenEdge::Top:
        if (strictly_inside(r.bottom, monitor.top, monitor.bottom))
          work.top = std::max(work.top, r.bottom);
        break;
      case ScreenEdge::Bottom:
        if (strictly_inside(r.top, monitor.top, monitor.bottom))
          work.bottom = std::min(work.bottom, r.top);
        break;
    }
  }
  // Panels on opposite edges that meet leave nothing: keep the monitor.
  if (work.left >= work.right || work.top >= work.bottom)
    return monitor;
  return work;
}

ScreenRect work_area_from_list(const ScreenRect& monitor, const std::vector<ScreenRect>& areas) {
  ScreenRect work = monitor;
  for (const ScreenRect& area : areas) {
    if (!overlaps(area, work))
      continue;
    work = ScreenRect{std::max(work.left, area.left), std::max(work.top, area.top),
                      std::min(work.right, area.right), std::min(work.bottom, area.bottom)};
  }
  return work;
}

ScreenRect work_area_of_monitor(const ScreenRect& monitor, const std::vector<ReservedBand>& bands,
                                const std::vector<ScreenRect>& listed,
                                const std::optional<ScreenRect>& screen_work_area) {
  ScreenRect work = work_area_from_bands(monitor, bands);
  std::optional<ScreenRect> window_manager;
  if (!listed.empty())
    window_manager = work_area_from_list(monitor, listed);
  else if (bands.empty() && screen_work_area)
    window_manager = *screen_work_area;
  if (window_manager) {
    ScreenRect both{
        std::max(work.left, window_manager->left), std::max(work.top, window_manager->top),
        std::min(work.right, window_manager->right), std::min(work.bottom, window_manager->bottom)};
    if (both.left < both.right && both.top < both.bottom)
      work = both;
  }
  return work;
}

std::vector<ScreenRect> rects_from_xywh(const std::vector<uint32_t>& values) {
  std::vector<ScreenRect> rects;
  for (std::size_t i = 0; i + 4 <= values.size(); i += 4) {
    int64_t x = values[i], y = values[i + 1];
    rects.push_back(ScreenRect{clamp_to_i32(x), clamp_to_i32(y), clamp_to_i32(x + values[i + 2]),
                               clamp_to_i32(y + values[i + 3])});
  }
  return rects;
}

}  // namespace vesk
