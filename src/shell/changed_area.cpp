#include "changed_area.h"

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

uint32_t* row_of(const MutablePixelFrame& frame, int y) {
  return reinterpret_cast<uint32_t*>(frame.data + static_cast<std::size_t>(y) * frame.stride_bytes);
}

// Moves the drawn pixels of one tile row into `shown` and clears them in
// `drawn`; whether a shown pixel changed.
bool take_pixels(uint32_t* drawn, uint32_t* shown, int count) {
  bool changed = false;
  for (int x = 0; x < count; ++x) {
    const uint32_t pixel = drawn[x];
    if (pixel == 0)
      continue;
    drawn[x] = 0;
    if (pixel >> 24 == 0)
      continue;
    const uint32_t now = pixel == kBackdropPixel ? 0 : pixel;
    if (shown[x] != now) {
      shown[x] = now;
      changed = true;
    }
  }
  return changed;
}

}  // namespace

std::vector<PixelRect> take_drawn(const MutablePixelFrame& drawn, const MutablePixelFrame& shown) {
  const int width = shown.width;
  const int tiles = (width + kChangedAreaTilePx - 1) / kChangedAreaTilePx;
  // Most of a frame is not drawn: whole tile rows are skipped by comparing
  // them with zeros, which runs at the speed of memory.
  static const uint32_t kZeros[kChangedAreaTilePx] = {};
  // Per tile column: the first row of the changed run now open, or -1.
  std::vector<int> run_start(static_cast<std::size_t>(tiles), -1);
  std::vector<PixelRect> out;
  auto close_run = [&](int tile, int end_row) {
    int x = tile * kChangedAreaTilePx;
    int w = std::min(kChangedAreaTilePx, width - x);
    out.push_back({x, run_start[tile], w, end_row - run_start[tile]});
    run_start[tile] = -1;
  };
  for (int y = 0; y < shown.height; ++y) {
    uint32_t* from = row_of(drawn, y);
    uint32_t* to = row_of(shown, y);
    for (int tile = 0; tile < tiles; ++tile) {
      const int x = tile * kChangedAreaTilePx;
      const int count = std::min(kChangedAreaTilePx, width - x);
      const bool changed =
          std::memcmp(from + x, kZeros, static_cast<std::size_t>(count) * 4) != 0 &&
          take_pixels(from + x, to + x, count);
      if (changed && run_start[tile] < 0)
        run_start[tile] = y;
      else if (!changed && run_start[tile] >= 0)
        close_run(tile, y);
    }
  }
  for (int tile = 0; tile < tiles; ++tile) {
    if (run_start[tile] >= 0)
      close_run(tile, shown.height);
  }
  return out;
}

}  // namespace vesk
