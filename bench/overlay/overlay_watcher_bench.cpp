// Prints the cost of one overlay watcher tick with 50 top-level windows to
// scan (with the in-memory display and, when an X display is at hand, with
// the X11 display system against 50 real windows), and the watcher thread's
// CPU share while it idles at its 45 ms pace.
//
//   tools/with-desktop.sh build/linux/bench/overlay/bench_overlay_watcher --seconds 60
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_display.h"
#include "fake_shell.h"
#include "lib/overlay/fullscreen_rules.h"
#include "lib/overlay/monitor_list.h"
#include "lib/overlay/watcher.h"
#include "lib/runtime/app_state.h"
#include "linux/x11_display_system.h"

// Last: Xlib's macros clash with C++ names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using namespace vesk;
constexpr int kWindows = 50;

double thread_cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Bench {
  std::shared_ptr<AppState> state = std::make_shared<AppState>();
  testing::FakeShell shell;
  std::vector<std::string> lines;
  Bench() {
    auto cells = make_start_cells();
    state->hit_rects = cells.hit_rects;
    state->switches[Switch::Ghost] = make_cell(false);
    state->dragging = cells.dragging;
    state->dpr = cells.dpr;
    state->layout = make_cell(OverlayLayout{});
    state->ignore_cursor = cells.ignore_cursor;
    state->hit_rects->set({{100, 100, 200, 150}, {400, 80, 60, 60}});
    shell.manage_state(state);
  }
  OverlayWatcherArgs args(DisplaySystem& display) {
    return OverlayWatcherArgs{shell,
                              display,
                              [this](std::string_view line) { lines.emplace_back(line); },
                              state->layout,
                              state->switches[Switch::Ghost],
                              state->dragging,
                              state->hit_rects,
                              state->ignore_cursor};
  }
};

struct TickCost {
  double wall_us = 0;
  double cpu_us = 0;
};

// Mean wall and own-thread CPU time of one tick, back to back.
TickCost tick_cost(DisplaySystem& display, int ticks) {
  Bench bench;
  auto args = bench.args(display);
  WatcherState state;
  overlay_watcher_tick(args, state);  // warm-up
  double cpu_start = thread_cpu_seconds();
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < ticks; ++i)
    overlay_watcher_tick(args, state);
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return {spent.count() / ticks, (thread_cpu_seconds() - cpu_start) * 1e6 / ticks};
}

enum class Pace { PauseAndTick = 1, PauseOnly };

// CPU share of one core used by a thread that runs the watcher loop (or only
// its pauses, the floor that waking up every 45 ms costs on this machine),
// and the CPU time per round.
void print_idle_share(const char* what, DisplaySystem& display, double seconds, Pace pace) {
  Bench bench;
  auto args = bench.args(display);
  double share = 0, cpu_us = 0;
  std::thread watcher([&] {
    WatcherState state;
    double cpu_start = thread_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    auto end = start + std::chrono::duration<double>(seconds);
    int rounds = 0;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kWatcherPauseMs));
      if (pace == Pace::PauseAndTick)
        overlay_watcher_tick(args, state);
      ++rounds;
    }
    std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    double cpu = thread_cpu_seconds() - cpu_start;
    share = cpu / wall.count();
    cpu_us = cpu * 1e6 / std::max(rounds, 1);
  });
  watcher.join();
  std::printf("idle CPU share, %s, %.0f s: %.3f %% of one core (%.1f us CPU per round)\n", what,
              seconds, share * 100.0, cpu_us);
}

void fill_fake(testing::FakeDisplaySystem& fake) {
  fake.monitors = {make_monitor_entry("DISPLAY1", true, {0, 0, 1920, 1040}, {0, 0, 1920, 1080})};
  fake.dpi[1] = 96;
  fake.dpi[2] = 96;
  fake.cursor = ClientPoint{150, 120};
  for (int i = 0; i < kWindows; ++i) {
    auto facts = testing::window_facts(static_cast<NativeWindow>(1000 + i), "Editor");
    facts.rect = ScreenRect{i, i, 800 + i, 600 + i};
    fake.windows.push_back(facts);
  }
}

// 50 real, mapped, titled windows that do not fill the screen.
std::vector<Window> open_real_windows(Display* x) {
  std::vector<Window> windows;
  for (int i = 0; i < kWindows; ++i) {
    Window w = XCreateSimpleWindow(x, DefaultRootWindow(x), 10 * i, 10 * i, 400, 300, 0, 0, 0);
    XClassHint hint{const_cast<char*>("bench"), const_cast<char*>("BenchWindow")};
    XSetClassHint(x, w, &hint);
    XStoreName(x, w, "Bench window");
    XMapWindow(x, w);
    windows.push_back(w);
  }
  XSync(x, False);
  // Let the window manager adopt them; one mapped while it was still starting
  // up is mapped again.
  Atom client_list = XInternAtom(x, "_NET_CLIENT_LIST", False);
  for (int attempt = 0; attempt < 10; ++attempt) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(x, DefaultRootWindow(x), client_list, 0, 4096, False, AnyPropertyType, &type,
                       &format, &count, &after, &data);
    if (data)
      XFree(data);
    if (count >= static_cast<unsigned long>(kWindows))
      break;
    for (Window w : windows) {
      XUnmapWindow(x, w);
      XMapWindow(x, w);
    }
    XSync(x, False);
  }
  return windows;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 60;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--seconds") == 0)
      seconds = std::atof(argv[i + 1]);

  testing::FakeDisplaySystem fake;
  fill_fake(fake);
  auto fake_tick = tick_cost(fake, 20000);
  std::printf("tick, in-memory display, %d windows scanned: %.2f us wall, %.2f us CPU\n", kWindows,
              fake_tick.wall_us, fake_tick.cpu_us);

  Display* x = XOpenDisplay(nullptr);
  auto real = make_x11_display_system();
  if (!x || !real) {
    std::printf("no X display: skipping the X11 figures (run inside tools/with-desktop.sh)\n");
    print_idle_share("in-memory display", fake, seconds, Pace::PauseAndTick);
    return 0;
  }
  auto windows = open_real_windows(x);
  int clients = 0;
  real->scan_top_level_windows(
      [&](WindowProbe&) {
        ++clients;
        return ScanStep::Continue;
      },
      std::nullopt);
  std::printf("X11 client windows in the scan: %d\n", clients);
  // Wall and own-thread CPU time of one call, in microseconds.
  auto time_us = [](const char* what, int runs, auto&& fn) {
    double cpu_start = thread_cpu_seconds();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i)
      fn();
    std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    double cpu_us = (thread_cpu_seconds() - cpu_start) * 1e6 / runs;
    std::printf("  of which %s: %.1f us wall, %.1f us CPU\n", what, spent.count() / runs, cpu_us);
  };
  time_us("the monitor list", 200, [&] { list_monitors(*real); });
  time_us("the window scan", 200, [&] {
    real->scan_top_level_windows([](WindowProbe&) { return ScanStep::Continue; },
                                 CoverFilter{{0, 0, 1920, 1080}, kScanTolerance});
  });
  time_us("the quick test", 200, [&] { real->notification_state(); });
  auto real_tick = tick_cost(*real, 500);
  std::printf("tick, X11 display, %d real windows scanned: %.1f us wall, %.1f us CPU\n", clients,
              real_tick.wall_us, real_tick.cpu_us);
  print_idle_share("pauses only, no tick", *real, seconds, Pace::PauseOnly);
  print_idle_share("X11 display", *real, seconds, Pace::PauseAndTick);
  for (Window w : windows)
    XDestroyWindow(x, w);
  XCloseDisplay(x);
  return 0;
}
