// The web engine's own switches that are read from the environment: set once,
// before the first web process starts, so that every page process inherits
// them. A value the user set beforehand is kept.
//
//   set_engine_environment();   // before the web context is made
#pragma once

namespace vesk {

void set_engine_environment();

}  // namespace vesk
