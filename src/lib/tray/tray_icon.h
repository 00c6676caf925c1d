// The tray picture, drawn in code so that it exists on every platform without
// an image decoder: a cartoon face with cat ears and violet hair on a square
// with rounded corners shading from violet (top left) to cyan (bottom right);
// the corners outside the rounding are transparent.
//
//   app.create_tray_icon(menu, draw_tray_icon(), handler);
//
// Thread rules: pure function, any thread.
#pragma once

#include "lib/runtime/shell.h"

namespace vesk {

// 32 x 32 pixels, 4,096 bytes of RGBA, rows from the top.
TrayIcon draw_tray_icon();

}  // namespace vesk
