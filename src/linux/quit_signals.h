// Ends the program cleanly on SIGTERM and SIGINT, at any moment. The first
// signal asks the program to end the way the tray's quit does (exit code
// 0); when it has not ended `grace` later, or a second signal comes, the
// process ends at once, again with exit code 0. The handler only writes the
// signal to a pipe; a thread of its own does the rest, so a main loop that is
// busy cannot hold the end up.
//
//   install_quit_signals([&] { return ask_shell_to_end(); }, std::chrono::milliseconds(1500));
//
// Thread rules: call once, first thing in main, before other threads start.
// `ask_to_quit` runs on the signal thread.
#pragma once

#include <chrono>
#include <functional>

namespace vesk {

// True when the program was asked to end and may take up to the grace time;
// false when there is nothing to end gracefully yet (the process ends at once).
using AskToQuitFn = std::function<bool()>;

// False when the signals could not be taken over.
bool install_quit_signals(AskToQuitFn ask_to_quit, std::chrono::milliseconds grace);

}  // namespace vesk
