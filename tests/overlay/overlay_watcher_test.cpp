#include "lib/overlay/watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "overlay_fixture.h"

namespace vesk {
namespace {

struct WatcherFixture : testing::OverlayFixture {
  WatcherFixture()
      : args{shell,
             display,
             log_fn(),
             state->layout,
             state->switches[Switch::Ghost],
             state->dragging,
             state->hit_rects,
             state->ignore_cursor} {
    display.monitors = {make_monitor_entry("M", true, {0, 0, 1920, 1080}, {0, 0, 1920, 1080})};
    // The window sits where the layout wants it, so the placement check is quiet.
    shell.windows["main"].position = {0, 580};
    shell.windows["main"].size = {1920, 500};
  }
  void tick(int times = 1) {
    for (int i = 0; i < times; ++i)
      overlay_watcher_tick(args, watcher);
  }
  int count_prefix(std::string_view prefix) const {
    return static_cast<int>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
  }
  void open_fullscreen() { display.windows = {testing::window_facts(100, "Game")}; }

  OverlayWatcherArgs args;
  WatcherState watcher;
};

TEST(Watcher, FirstTickAppliesAndLogsOnce) {
  WatcherFixture f;
  f.display.cursor = ClientPoint{412, 37};
  f.tick();
  EXPECT_EQ(f.lines, std::vector<std::string>{
                         "set_ignore_cursor_events(true) -> res=Ok(()) cursor=Some((412.0, 37.0)) "
                         "ghost=false"});
  EXPECT_EQ(f.shell.windows["main"].cursor_events, CursorEvents::Ignore);
  EXPECT_EQ(f.state->ignore_cursor->get(), std::optional<std::optional<bool>>(true));
  f.tick(5);
  EXPECT_EQ(f.lines.size(), 1u);
}

struct DecisionCase {
  const char* what;
  bool ghost;
  bool dragging;
  std::vector<HitRect> rects;
  std::optional<ClientPoint> cursor;
  bool ignore;
};

class WatcherDecision : public ::testing::TestWithParam<DecisionCase> {};

TEST_P(WatcherDecision, ClickThrough) {
  WatcherFixture f;
  const auto& c = GetParam();
  f.state->switches[Switch::Ghost]->set(c.ghost);
  f.state->dragging->set(c.dragging);
  f.state->hit_rects->set(c.rects);
  f.display.cursor = c.cursor;
  f.tick();
  EXPECT_EQ(f.watcher.applied, c.ignore) << c.what;
}

const std::vector<HitRect> kPet{{100, 200, 50, 60}};

INSTANTIATE_TEST_SUITE_P(
    Table, WatcherDecision,
    ::testing::Values(
        DecisionCase{"ghost and dragging", true, true, kPet, ClientPoint{120, 220}, true},
        DecisionCase{"dragging", false, true, {}, std::nullopt, false},
        DecisionCase{"inside", false, false, kPet, ClientPoint{120, 220}, false},
        DecisionCase{"on the right edge", false, false, kPet, ClientPoint{150, 220}, false},
        DecisionCase{"on the bottom edge", false, false, kPet, ClientPoint{120, 260}, false},
        DecisionCase{"one past right", false, false, kPet, ClientPoint{151, 220}, true},
        DecisionCase{"one past bottom", false, false, kPet, ClientPoint{120, 261}, true},
        DecisionCase{"empty list", false, false, {}, ClientPoint{0, 0}, true},
        DecisionCase{"no cursor", false, false, kPet, std::nullopt, true},
        DecisionCase{
            "NaN rectangle", false, false, {{std::nan(""), 0, 10, 10}}, ClientPoint{0, 0}, true}));

TEST(Watcher, UnusableCellsDecideClickThrough) {
  WatcherFixture f;
  f.display.cursor = ClientPoint{120, 220};
  f.state->hit_rects->set(kPet);
  testing::break_cell(f.state->hit_rects);
  testing::break_cell(f.state->ignore_cursor);
  f.tick();
  EXPECT_EQ(f.watcher.applied, true);
  EXPECT_FALSE(f.state->ignore_cursor->usable());
}

TEST(Watcher, FullScreenHidesOnceAndShowsWithRedock) {
  WatcherFixture f;
  f.display.cursor = ClientPoint{0, 0};
  f.tick();  // applies true
  f.open_fullscreen();
  f.display.cursor = ClientPoint{120, 220};
  f.state->hit_rects->set(kPet);  // would flip the decision if the tick got that far
  f.tick(100);
  EXPECT_FALSE(f.shell.windows["main"].visible);
  EXPECT_EQ(f.count_prefix("fullscreen_hide: Game"), 1);
  EXPECT_EQ(f.count_prefix("set_ignore_cursor_events("), 1);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 0);

  f.display.windows.clear();
  f.tick();
  EXPECT_TRUE(f.shell.windows["main"].visible);
  EXPECT_EQ(f.count_prefix("fullscreen_show"), 1);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 1);
  EXPECT_EQ(f.count_prefix("set_ignore_cursor_events(false)"), 1);  // decision changed
  // the show line comes before the re-dock line
  auto show = std::find(f.lines.begin(), f.lines.end(), "fullscreen_show");
  ASSERT_NE(show + 1, f.lines.end());
  EXPECT_EQ((show + 1)->rfind("apply_overlay_layout: ", 0), 0u);
}

TEST(Watcher, ShowWithoutChangedDecisionWritesNoClickThroughLine) {
  WatcherFixture f;
  f.tick();
  f.open_fullscreen();
  f.tick(3);
  f.display.windows.clear();
  f.tick();
  EXPECT_EQ(f.count_prefix("set_ignore_cursor_events("), 1);
}

TEST(Watcher, NoMonitorWhileHiddenShowsAgain) {
  WatcherFixture f;
  f.open_fullscreen();
  f.tick();
  EXPECT_FALSE(f.shell.windows["main"].visible);
  f.display.monitors.clear();
  f.tick();
  EXPECT_TRUE(f.shell.windows["main"].visible);
  EXPECT_EQ(f.count_prefix("fullscreen_show"), 1);
}

TEST(Watcher, OwnWindowsAreNotFullScreen) {
  WatcherFixture f;
  f.display.windows = {testing::window_facts(1, "Overlay"), testing::window_facts(2, "Hub")};
  f.tick();
  EXPECT_TRUE(f.shell.windows["main"].visible);
  EXPECT_EQ(f.count_prefix("fullscreen_hide"), 0);
}

TEST(Watcher, PlacementCheckOnEvery22ndTick) {
  WatcherFixture f;
  f.tick(20);
  f.shell.windows["main"].position = {0, 579};  // moved by one pixel by other means
  f.tick();                                     // 21
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 0);
  f.tick();  // 22
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 1);
  EXPECT_EQ(f.shell.windows["main"].position, (PhysicalPosition{0, 580}));
  f.tick(22);  // 44: unchanged window is left alone
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 1);
  f.shell.windows["main"].size = {1920, 499};
  f.tick(21);  // 65
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 1);
  f.tick();  // 66
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 2);
}

struct StepCase {
  const char* what;
  int32_t step_px;
  PhysicalPosition position;
  PhysicalSize size;
  bool redocks;
};

class WatcherPlacementStep : public ::testing::TestWithParam<StepCase> {};

// A work area whose bottom edge is odd (a 41 px panel): the layout wants the
// window at y 539, which a window system placing in steps of 2 cannot do.
TEST_P(WatcherPlacementStep, ComparesInTheStepsTheWindowSystemPlaces) {
  WatcherFixture f;
  const auto& c = GetParam();
  f.display.monitors = {make_monitor_entry("M", true, {0, 0, 1920, 1039}, {0, 0, 1920, 1080})};
  f.shell.windows["main"].placement_step_px = c.step_px;
  f.shell.windows["main"].position = c.position;
  f.shell.windows["main"].size = c.size;
  f.display.on_move = nullptr;  // the window stays where it is
  f.tick(22);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), c.redocks ? 1 : 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatcherPlacementStep,
    ::testing::Values(
        StepCase{"step 2, one pixel below", 2, {0, 540}, {1920, 500}, false},
        StepCase{"step 2, one pixel above", 2, {0, 538}, {1920, 500}, false},
        StepCase{"step 2, one pixel narrower and shorter", 2, {0, 539}, {1919, 499}, false},
        StepCase{"step 2, two pixels below", 2, {0, 541}, {1920, 500}, true},
        StepCase{"step 2, two pixels wider", 2, {0, 539}, {1922, 500}, true},
        StepCase{"step 1, one pixel below", 1, {0, 540}, {1920, 500}, true},
        StepCase{"step 1, in place", 1, {0, 539}, {1920, 500}, false}));

// A window manager that keeps the window elsewhere: the watcher tries once,
// then once more with the window manager's own hints, then says once where the
// window stays and leaves the refused place alone until the target or the
// window changes.
TEST(Watcher, RefusedPlaceIsTriedWithHintsOnceAndThenNotEverySecond) {
  WatcherFixture f;
  f.shell.windows["main"].position = {0, 300};
  f.display.on_move = [&f](int32_t, int32_t, int32_t, int32_t) {
    f.shell.windows["main"].position = {0, 300};  // refused: stays put
  };
  f.tick(22 * 10);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 2);
  std::vector<std::string> kept;
  std::copy_if(f.lines.begin(), f.lines.end(), std::back_inserter(kept),
               [](const std::string& l) { return l.rfind(kKeptElsewherePrefix, 0) == 0; });
  EXPECT_EQ(kept, std::vector<std::string>{"overlay: the window manager keeps the overlay at "
                                           "(0,300 1920x500), not at (0,580 1920x500) as asked"});

  f.shell.windows["main"].position = {0, 310};  // moved by other means
  f.tick(22);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 3);
  f.shell.windows["main"].position = {0, 300};  // ...and refused again, hints too
  f.tick(22 * 5);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 4);
  EXPECT_EQ(f.count_prefix(kKeptElsewherePrefix), 2);

  f.state->layout->set(OverlayLayout{"top", "primary", 0});  // a new target is tried
  f.tick(22 * 5);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 6);

  f.display.on_move = nullptr;
  f.shell.windows["main"].position = {0, 0};  // the window reached the target after all
  f.tick(22);
  f.state->layout->set(OverlayLayout{});  // back to the bottom: tried again
  f.shell.windows["main"].position = {0, 300};
  f.tick(22);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 7);
}

// Where the system has no move of its own (X11), the shell asks: first as any
// program does, then through the window manager's hints, and no more.
TEST(Watcher, WindowManagerHintsFollowOneRefusedPlainRequest) {
  WatcherFixture f;
  f.display.dpi.clear();
  f.shell.windows["main"].position = {29, 580};  // where a window manager put it
  f.shell.on_place = [](testing::FakeWindow& w) { w.position = {29, 580}; };
  f.tick(22 * 6);
  EXPECT_EQ(f.shell.place_requests,
            (std::vector<PlaceRequest>{PlaceRequest::Plain, PlaceRequest::WithWindowManagerHints}));

  // A window manager that follows its hints: the window stays docked.
  f.shell.place_requests.clear();
  f.shell.on_place = [](testing::FakeWindow& w) {
    if (w.position.x == 0 && w.position.y == 0)
      w.position = {29, 0};
  };
  f.state->layout->set(OverlayLayout{"top", "primary", 0});
  f.tick(22);
  EXPECT_EQ(f.shell.windows["main"].position, (PhysicalPosition{29, 0}));
  f.shell.on_place = nullptr;
  f.tick(22 * 5);
  EXPECT_EQ(f.shell.place_requests,
            (std::vector<PlaceRequest>{PlaceRequest::Plain, PlaceRequest::WithWindowManagerHints}));
  EXPECT_EQ(f.shell.windows["main"].position, (PhysicalPosition{0, 0}));
  // Only the window manager that kept it elsewhere was named in the log.
  EXPECT_EQ(f.count_prefix(kKeptElsewherePrefix), 1);
}

TEST(Watcher, ComesBackFromFullScreenAlreadyAtItsPlace) {
  WatcherFixture f;
  f.tick();
  f.open_fullscreen();
  f.tick();
  ASSERT_FALSE(f.shell.windows["main"].visible);
  std::vector<bool> visible_at_move;
  f.display.on_move = [&f, &visible_at_move](int32_t x, int32_t y, int32_t, int32_t) {
    visible_at_move.push_back(f.shell.windows["main"].visible);
    f.shell.windows["main"].position = {x, y};
  };
  f.shell.windows["main"].position = {580, 290};  // where a window manager would centre it
  f.display.windows.clear();
  f.tick();
  EXPECT_EQ(visible_at_move, std::vector<bool>{false});
  EXPECT_TRUE(f.shell.windows["main"].visible);
  EXPECT_EQ(f.shell.windows["main"].position, (PhysicalPosition{0, 580}));
}

TEST(Watcher, TicksWithoutMainOrHiddenCountTowardsTheCheck) {
  WatcherFixture f;
  auto main = f.shell.windows["main"];
  f.shell.windows.erase("main");
  f.tick(10);
  EXPECT_TRUE(f.lines.empty());
  f.shell.windows["main"] = main;
  f.open_fullscreen();
  f.tick(12);  // tick 22 is spent hidden: no check
  EXPECT_EQ(f.watcher.tick, 22u);
  f.display.windows.clear();
  f.shell.windows["main"].position = {5, 5};
  f.tick();  // 23: show and re-dock
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 1);
  f.shell.windows["main"].position = {5, 5};
  f.tick(20);  // 43
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 1);
  f.tick();  // 44
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 2);
}

TEST(Watcher, RefusedCursorEventsAreLoggedAndNotRetried) {
  WatcherFixture f;
  struct RefusingShell : testing::FakeShell {
    Result<void> set_cursor_events(std::string_view, CursorEvents) override {
      return make_error("window gone");
    }
  } refusing;
  refusing.manage_state(f.state);
  refusing.windows["main"] = f.shell.windows["main"];
  OverlayWatcherArgs args{refusing,
                          f.display,
                          f.log_fn(),
                          f.state->layout,
                          f.state->switches[Switch::Ghost],
                          f.state->dragging,
                          f.state->hit_rects,
                          f.state->ignore_cursor};
  f.state->switches[Switch::Ghost]->set(true);
  for (int i = 0; i < 5; ++i)
    overlay_watcher_tick(args, f.watcher);
  EXPECT_EQ(f.lines, std::vector<std::string>{
                         "set_ignore_cursor_events(true) -> res=Err(window gone) cursor=None "
                         "ghost=true"});
  EXPECT_EQ(f.watcher.applied, true);
}

// What the window system cannot do for the overlay (keep it on top, show
// it other programs' windows) is named once in the log, not every tick.
TEST(Watcher, WhatTheWindowSystemCannotDoIsSaidOnce) {
  for (bool keeps_above : {true, false}) {
    for (bool sees_others : {true, false}) {
      WatcherFixture f;
      f.display.keeps_above = keeps_above;
      f.display.sees_others = sees_others;
      f.tick(30);
      EXPECT_EQ(f.count_prefix(kNotKeptAboveLine), keeps_above ? 0 : 1) << keeps_above;
      EXPECT_EQ(f.count_prefix(kOtherWindowsUnseenLine), sees_others ? 0 : 1) << sees_others;
    }
  }
}

TEST(Watcher, UnusableLayoutUsesDefaults) {
  WatcherFixture f;
  testing::break_cell(f.state->layout);
  f.tick(22);
  EXPECT_EQ(f.count_prefix("apply_overlay_layout"), 0);  // bottom/primary/0 is where it sits
}

}  // namespace
}  // namespace vesk
