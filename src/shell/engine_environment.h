// The web engine's own switches that are read from the environment: set once,
// before the first web process starts, so that every page process inherits
// them. A value the user set beforehand is kept. And the program's own code
// for the page processes (see page_heap_trim.cpp), which the engine loads from
// the folder kPageProcessFolder beside the executable.
//
//   set_engine_environment();   // before the web context is made
//   load_page_process_code(context, *executable_dir());   // before its first page
//
// Main thread.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>

namespace vesk {

inline constexpr const char* kPageProcessFolder = "page-process";

void set_engine_environment();

void load_page_process_code(WebKitWebContext* context, const std::filesystem::path& program_dir);

}  // namespace vesk
