// FakeDisplaySystem: an in-memory DisplaySystem for the overlay tests. Holds
// the monitors, window DPIs, the cursor, the notification state and a list of
// top-level window facts; records moves and how many facts the scan read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "lib/runtime/display_system.h"

namespace vesk::testing {

struct FakeWindowFacts {
  NativeWindow handle = 100;
  bool visible = true;
  bool minimized = false;
  bool cloaked = false;
  uint32_t extended_styles = 0;
  int32_t title_length = 5;
  std::string class_name = "GameWindow";
  std::optional<ScreenRect> rect = ScreenRect{0, 0, 1920, 1080};
  bool full_caption = false;
};

inline FakeWindowFacts window_facts(NativeWindow handle, std::string class_name) {
  FakeWindowFacts facts;
  facts.handle = handle;
  facts.class_name = std::move(class_name);
  return facts;
}

struct FakeMove {
  NativeWindow window;
  int32_t x, y, width, height;
};

class FakeProbe : public WindowProbe {
 public:
  FakeProbe(const FakeWindowFacts& facts, int& class_reads)
      : m_facts(facts), m_reads(class_reads) {}
  NativeWindow handle() const override { return m_facts.handle; }
  bool visible() override { return m_facts.visible; }
  bool minimized() override { return m_facts.minimized; }
  bool cloaked() override { return m_facts.cloaked; }
  uint32_t extended_styles() override { return m_facts.extended_styles; }
  int32_t title_length() override { return m_facts.title_length; }
  std::string class_name() override {
    ++m_reads;
    return m_facts.class_name;
  }
  std::optional<ScreenRect> rect() override { return m_facts.rect; }
  bool full_caption() override { return m_facts.full_caption; }

 private:
  const FakeWindowFacts& m_facts;
  int& m_reads;
};

class FakeDisplaySystem : public DisplaySystem {
 public:
  std::vector<MonitorEntry> enumerate_monitors() override { return monitors; }
  std::optional<MonitorRects> primary_monitor_rects() override { return primary_rects; }
  std::optional<uint32_t> window_dpi(NativeWindow window) override {
    auto it = dpi.find(window);
    if (it == dpi.end())
      return std::nullopt;
    return it->second;
  }
  MoveOutcome set_window_pos_no_activate(NativeWindow window, int32_t x, int32_t y, int32_t w,
                                         int32_t h) override {
    if (!dpi.count(window))
      return MoveOutcome::NotNative;
    no_activate.push_back(window);
    if (fail_moves)
      return MoveOutcome::Failed;
    moves.push_back({window, x, y, w, h});
    if (on_move)
      on_move(x, y, w, h);
    return MoveOutcome::Moved;
  }
  std::optional<ClientPoint> cursor_in_client(NativeWindow window) override {
    if (!dpi.count(window))
      return std::nullopt;
    return cursor;
  }
  std::optional<int> notification_state() override { return notification; }
  std::optional<NativeWindow> foreground_window() override { return foreground; }
  std::optional<ScreenRect> window_rect(NativeWindow window) override {
    for (const auto& w : windows)
      if (w.handle == window)
        return w.rect;
    return std::nullopt;
  }
  void scan_top_level_windows(const WindowVisitor& visit,
                              const std::optional<CoverFilter>& only_covering) override {
    last_filter = only_covering;
    ++scans;
    for (const auto& w : windows) {
      ++windows_visited;
      FakeProbe probe(w, class_reads);
      if (visit(probe) == ScanStep::Stop)
        return;
    }
  }

  std::vector<MonitorEntry> monitors;
  std::optional<MonitorRects> primary_rects;
  std::map<NativeWindow, uint32_t> dpi;
  std::optional<ClientPoint> cursor;
  std::optional<int> notification = kNotificationAcceptsNotifications;
  std::optional<NativeWindow> foreground;
  std::vector<FakeWindowFacts> windows;
  bool fail_moves = false;
  std::function<void(int32_t, int32_t, int32_t, int32_t)> on_move;
  std::vector<FakeMove> moves;
  std::vector<NativeWindow> no_activate;
  std::optional<CoverFilter> last_filter;
  int scans = 0;
  int windows_visited = 0;
  int class_reads = 0;
};

}  // namespace vesk::testing
