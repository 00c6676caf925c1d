#include <gtest/gtest.h>

#include "fake_display.h"
#include "fake_shell.h"
#include "lib/base/cell.h"
#include "lib/overlay/hub_window.h"
#include "lib/runtime/app_state.h"

namespace vesk {
namespace {

using testing::FakeDisplaySystem;
using testing::FakeShell;

MonitorEntry monitor(std::string name, bool primary, ScreenRect rect, int32_t taskbar_px) {
  MonitorEntry m;
  m.device_name = std::move(name);
  m.is_primary = primary;
  m.width = rect.right - rect.left;
  m.height = rect.bottom - rect.top;
  m.monitor_rect = rect;
  m.work_rect = {rect.left, rect.top, rect.right, rect.bottom - taskbar_px};
  return m;
}

// Two monitors side by side: A (primary, 1920x1080, taskbar 40 px) and B to
// its right (2560x1440, no taskbar). The overlay sits on A; the hub is
// 960x700 and hidden.
struct HubScene {
  FakeShell shell;
  FakeDisplaySystem display;
  std::shared_ptr<AppState> state = std::make_shared<AppState>();

  HubScene() {
    display.monitors = {monitor("A", true, {0, 0, 1920, 1080}, 40),
                        monitor("B", false, {1920, 0, 4480, 1440}, 0)};
    state->hub_place = make_cell(HubWindowPlace{});
    state->layout = make_cell(OverlayLayout{});
    shell.manage_state(state);
    put_overlay_on({0, 540, 1920, 1040});
    shell.windows["hub"].size = {960, 700};
  }

  void put_overlay_on(ScreenRect r) {
    shell.windows["main"].position = {r.left, r.top};
    shell.windows["main"].size = {static_cast<uint32_t>(r.right - r.left),
                                  static_cast<uint32_t>(r.bottom - r.top)};
  }
  PhysicalPosition hub_at() { return shell.windows["hub"].position; }
  void open() { open_hub_window(shell, display); }
  void close() {
    EXPECT_EQ(hide_hub_on_close(shell, "hub", WindowEvent::CloseRequested), CloseAction::Prevent);
  }
  // The user drags the shown hub somewhere.
  void user_moves_hub_to(PhysicalPosition p) { shell.windows["hub"].position = p; }
};

TEST(HubWindow, close_request_on_the_hub_is_vetoed_and_hides_it) {
  HubScene scene;
  scene.open();
  ASSERT_TRUE(scene.shell.windows["hub"].visible);
  scene.close();
  EXPECT_FALSE(scene.shell.windows["hub"].visible);
  EXPECT_TRUE(scene.shell.has_window("hub")) << "the window survives: its page keeps its state";
  scene.open();
  EXPECT_TRUE(scene.shell.windows["hub"].visible);
  EXPECT_TRUE(scene.shell.windows["hub"].focused);
}

TEST(HubWindow, other_windows_and_other_events_pass_unchanged) {
  FakeShell shell;
  shell.windows["hub"].visible = true;
  EXPECT_EQ(hide_hub_on_close(shell, "main", WindowEvent::CloseRequested), CloseAction::Proceed);
  EXPECT_TRUE(shell.windows["main"].visible);
  for (auto event : {WindowEvent::Focused, WindowEvent::Blurred, WindowEvent::Moved,
                     WindowEvent::Resized, WindowEvent::Destroyed}) {
    EXPECT_EQ(hide_hub_on_close(shell, "hub", event), CloseAction::Proceed);
    EXPECT_TRUE(shell.windows["hub"].visible);
  }
  for (const char* label : {"Hub", "hub ", "hu", "hubs"})
    EXPECT_EQ(hide_hub_on_close(shell, label, WindowEvent::CloseRequested), CloseAction::Proceed);
  EXPECT_TRUE(shell.windows["hub"].visible);
}

TEST(HubWindow, opening_without_a_hub_window_does_nothing) {
  FakeShell shell;
  FakeDisplaySystem display;
  shell.windows.erase("hub");
  open_hub_window(shell, display);
  EXPECT_FALSE(shell.has_window("hub"));
  EXPECT_FALSE(shell.windows["main"].focused);
}

TEST(HubWindow, opens_centred_on_the_work_area_of_the_monitor_that_holds_the_pet) {
  HubScene scene;
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{480, 170}));  // (1920-960)/2, (1040-700)/2

  scene.close();
  scene.put_overlay_on({1920, 940, 4480, 1440});  // the pet moved to monitor B
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{1920 + 800, 370}));
}

TEST(HubWindow, reopens_where_the_user_left_it_for_the_rest_of_the_session) {
  HubScene scene;
  scene.open();
  scene.user_moves_hub_to({100, 60});
  scene.close();
  scene.put_overlay_on({1920, 940, 4480, 1440});
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{100, 60}))
      << "not centred on the pet's monitor again";

  // Closed and opened again without a move: it stays where the user put it.
  scene.close();
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{100, 60}));

  // A later move wins.
  scene.user_moves_hub_to({2000, 30});
  scene.close();
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{2000, 30}));
}

TEST(HubWindow, a_hub_that_is_shown_stays_where_it_is) {
  HubScene scene;
  scene.open();
  scene.user_moves_hub_to({7, 9});
  scene.put_overlay_on({1920, 940, 4480, 1440});
  scene.open();  // the hub button again, while the hub is shown
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{7, 9}));
  EXPECT_TRUE(scene.shell.windows["hub"].focused);
}

TEST(HubWindow, a_move_smaller_than_the_placement_step_is_no_move) {
  HubScene scene;
  scene.shell.windows["hub"].placement_step_px = 2;
  scene.open();
  scene.user_moves_hub_to({481, 171});  // where a scale of 2 lands the asked 480, 170
  scene.close();
  scene.put_overlay_on({1920, 940, 4480, 1440});
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{1920 + 800, 370}));
}

TEST(HubWindow, centres_its_outer_size_as_last_seen_when_closed) {
  HubScene scene;
  scene.open();
  scene.shell.windows["hub"].size = {1000, 760};  // the frame, as the shown window reports it
  scene.close();
  scene.shell.windows["hub"].size = {960, 700};  // hidden: the client area only
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{460, 140}));
}

TEST(HubWindow, an_overlay_on_no_monitor_follows_its_target_then_the_primary_monitor) {
  HubScene scene;
  scene.put_overlay_on({-5000, -5000, -4000, -4500});
  scene.state->layout->set(OverlayLayout{"bottom", "B", 0});
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{1920 + 800, 370}));
  scene.close();
  scene.state->layout->set(OverlayLayout{"bottom", "gone", 0});
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{480, 170}));
}

TEST(HubWindow, without_monitors_the_window_system_places_it) {
  HubScene scene;
  scene.display.monitors.clear();
  scene.shell.windows["hub"].position = {33, 44};
  scene.open();
  EXPECT_EQ(scene.hub_at(), (PhysicalPosition{33, 44}));
  EXPECT_TRUE(scene.shell.windows["hub"].visible);
}

TEST(HubWindow, without_managed_state_it_still_opens_centred) {
  FakeShell shell;
  FakeDisplaySystem display;
  display.monitors = {monitor("A", true, {0, 0, 1920, 1080}, 40)};
  shell.windows["hub"].size = {960, 700};
  open_hub_window(shell, display);
  EXPECT_EQ(shell.windows["hub"].position, (PhysicalPosition{480, 170}));
  EXPECT_EQ(hide_hub_on_close(shell, "hub", WindowEvent::CloseRequested), CloseAction::Prevent);
}

struct CentredCase {
  ScreenRect area;
  PhysicalSize size;
  PhysicalPosition expected;
};

class CentredIn : public ::testing::TestWithParam<CentredCase> {};

TEST_P(CentredIn, puts_the_window_in_the_middle_or_at_the_edge_when_too_large) {
  EXPECT_EQ(centred_in(GetParam().area, GetParam().size), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Areas, CentredIn,
    ::testing::Values(CentredCase{{0, 0, 1920, 1040}, {960, 700}, {480, 170}},
                      CentredCase{{1920, 0, 4480, 1440}, {961, 701}, {2719, 369}},
                      CentredCase{{-1280, 100, 0, 1124}, {960, 700}, {-1120, 262}},
                      CentredCase{{0, 0, 800, 600}, {960, 700}, {0, 0}},
                      CentredCase{{0, 0, 800, 600}, {800, 600}, {0, 0}}));

TEST(MonitorHolding, takes_the_monitor_of_the_centre_else_the_largest_overlap) {
  std::vector<MonitorEntry> two = {monitor("A", true, {0, 0, 1920, 1080}, 40),
                                   monitor("B", false, {1920, 0, 4480, 1440}, 0)};
  EXPECT_EQ(monitor_holding(two, {0, 540, 1920, 1040})->device_name, "A");
  EXPECT_EQ(monitor_holding(two, {1000, 0, 3000, 100})->device_name, "B");  // centre 2000 lies on B
  EXPECT_EQ(monitor_holding(two, {1800, 1100, 2000, 1300})->device_name, "B");  // overlaps B only
  EXPECT_EQ(monitor_holding(two, {1500, 1080, 2200, 1600})->device_name, "B");  // centre on neither
  EXPECT_FALSE(monitor_holding(two, {-900, -900, -100, -100}));
  EXPECT_FALSE(monitor_holding({}, {0, 0, 10, 10}));
}

}  // namespace
}  // namespace vesk
