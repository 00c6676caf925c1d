// The part of a frame that is drawn opaquely enough to be shown on a screen
// that cannot blend (no compositing manager), as rectangles in y-x banded
// order: each band of rows lists its runs of such pixels from left to right,
// and rows with the same runs share one band. The X shape extension takes
// such a list as it is.
//
//   std::vector<PixelRect> rects = opaque_rects(frame, {0, 0, frame.width, frame.height});
//
// Any thread; pure.
#pragma once

#include <cstdint>
#include <vector>

#include "changed_area.h"

namespace vesk {

// A pixel belongs to the shown area from this alpha on (of 255). Lower ones
// are soft edges and shadows, which a screen without blending shows darker
// than the desktop behind them; a ghost at its least opacity of 0.1 still
// counts, from 0.35 on its whole body does.
inline constexpr uint8_t kOpaqueMinAlpha = 64;

// The pixels of `frame` inside `area` (clipped to the frame) whose alpha is
// at least `min_alpha`. `frame` holds 32-bit pixels with alpha in the top
// byte (cairo's ARGB32); it is only read.
std::vector<PixelRect> opaque_rects(const MutablePixelFrame& frame, const PixelRect& area,
                                    uint8_t min_alpha = kOpaqueMinAlpha);

}  // namespace vesk
