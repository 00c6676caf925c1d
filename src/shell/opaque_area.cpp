#include "opaque_area.h"

#include <algorithm>
#include <cstring>

namespace vesk {
namespace {

struct Run {
  int begin = 0;
  int end = 0;
  bool operator==(const Run&) const = default;
};

void row_runs(const uint8_t* row, int left, int right, uint8_t min_alpha, std::vector<Run>& out) {
  out.clear();
  const uint32_t threshold = static_cast<uint32_t>(min_alpha) << 24;
  int x = left;
  while (x < right) {
    uint32_t pixel;
    std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
    if ((pixel & 0xFF000000u) < threshold) {
      ++x;
      continue;
    }
    int begin = x;
    do {
      ++x;
      if (x == right)
        break;
      std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, 4);
    } while ((pixel & 0xFF000000u) >= threshold);
    out.push_back({begin, x});
  }
}

}  // namespace

std::vector<PixelRect> opaque_rects(const MutablePixelFrame& frame, const PixelRect& area,
                                    uint8_t min_alpha) {
  std::vector<PixelRect> rects;
  const int left = std::max(area.x, 0);
  const int top = std::max(area.y, 0);
  const int right = std::min(area.x + area.width, frame.width);
  const int bottom = std::min(area.y + area.height, frame.height);
  if (!frame.data || left >= right || top >= bottom)
    return rects;

  std::vector<Run> band, runs;
  std::size_t band_first = 0;  // index of the band's first rectangle
  for (int y = top; y < bottom; ++y) {
    row_runs(frame.data + static_cast<std::size_t>(y) * frame.stride_bytes, left, right, min_alpha,
             runs);
    if (y > top && runs == band) {
      for (std::size_t i = band_first; i < rects.size(); ++i)
        ++rects[i].height;
      continue;
    }
    band.swap(runs);
    band_first = rects.size();
    for (const Run& run : band)
      rects.push_back({run.begin, y, run.end - run.begin, 1});
  }
  return rects;
}

}  // namespace vesk
