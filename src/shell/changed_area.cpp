#include "changed_area.h"

#include <algorithm>
#include <cstring>

namespace vesk {

std::vector<PixelRect> changed_area(const PixelFrame& before, const PixelFrame& after) {
  if (before.width != after.width || before.height != after.height)
    return {{0, 0, after.width, after.height}};
  const int width = after.width;
  const int tiles = (width + kChangedAreaTilePx - 1) / kChangedAreaTilePx;
  // Per tile column: the first row of the changed run now open, or -1.
  std::vector<int> run_start(static_cast<std::size_t>(tiles), -1);
  std::vector<PixelRect> out;
  auto close_run = [&](int tile, int end_row) {
    int x = tile * kChangedAreaTilePx;
    int w = std::min(kChangedAreaTilePx, width - x);
    out.push_back({x, run_start[tile], w, end_row - run_start[tile]});
    run_start[tile] = -1;
  };
  for (int y = 0; y < after.height; ++y) {
    const uint8_t* a = before.data + static_cast<std::size_t>(y) * before.stride_bytes;
    const uint8_t* b = after.data + static_cast<std::size_t>(y) * after.stride_bytes;
    const bool row_differs = std::memcmp(a, b, static_cast<std::size_t>(width) * 4) != 0;
    for (int tile = 0; tile < tiles; ++tile) {
      bool differs = false;
      if (row_differs) {
        int x = tile * kChangedAreaTilePx;
        std::size_t bytes = static_cast<std::size_t>(std::min(kChangedAreaTilePx, width - x)) * 4;
        differs = std::memcmp(a + x * 4, b + x * 4, bytes) != 0;
      }
      if (differs && run_start[tile] < 0)
        run_start[tile] = y;
      else if (!differs && run_start[tile] >= 0)
        close_run(tile, y);
    }
  }
  for (int tile = 0; tile < tiles; ++tile) {
    if (run_start[tile] >= 0)
      close_run(tile, after.height);
  }
  return out;
}

void fill_undrawn(const MutablePixelFrame& frame, const PixelFrame& before) {
  const bool same_size = before.width == frame.width && before.height == frame.height;
  for (int y = 0; y < frame.height; ++y) {
    auto* row =
        reinterpret_cast<uint32_t*>(frame.data + static_cast<std::size_t>(y) * frame.stride_bytes);
    const auto* before_row =
        same_size ? reinterpret_cast<const uint32_t*>(before.data + static_cast<std::size_t>(y) *
                                                                        before.stride_bytes)
                  : nullptr;
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t pixel = row[x];
      if (pixel == kBackdropPixel)
        row[x] = 0;
      else if (pixel >> 24 == 0)
        row[x] = before_row ? before_row[x] : 0;
    }
  }
}

}  // namespace vesk
