#include "lib/overlay/layout.h"

#include <gtest/gtest.h>

#include <cmath>

#include "overlay_fixture.h"

namespace vesk {
namespace {

using testing::OverlayFixture;

constexpr const char* kTail =
    " primary=true wa=(0, 0, 1920, 1040) req=(0,540 1920x500) win32_scale=1 dpr=Some(1.0) "
    "eff_scale=1 actual_pos=Some((0, 540)) actual_size=Some((1920, 500))";

TEST(ApplyOverlayLayout, MovesWithoutActivationAndLogsThePlacement) {
  OverlayFixture f;
  apply_overlay_layout(f.shell, f.display, f.log_fn(), 1.0);
  ASSERT_EQ(f.display.moves.size(), 1u);
  EXPECT_EQ(f.display.moves[0].y, 540);
  EXPECT_EQ(f.display.no_activate, std::vector<NativeWindow>{1});
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_EQ(f.lines[0],
            std::string("apply_overlay_layout: dock=bottom offset=0 mon=\\\\.\\DISPLAY1") + kTail);
}

TEST(ApplyOverlayLayout, SetUpCallShowsDprNone) {
  OverlayFixture f;
  apply_overlay_layout(f.shell, f.display, f.log_fn(), std::nullopt);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_NE(f.lines[0].find(" dpr=None eff_scale=1 "), std::string::npos) << f.lines[0];
}

TEST(ApplyOverlayLayout, FailedMoveFallsBackToShellAndStillSetsNoActivate) {
  OverlayFixture f;
  f.display.fail_moves = true;
  f.state->layout->set({"top", "primary", 20});
  apply_overlay_layout(f.shell, f.display, f.log_fn(), std::nullopt);
  EXPECT_EQ(f.display.no_activate.size(), 1u);
  EXPECT_EQ(f.shell.windows["main"].position, (PhysicalPosition{0, 20}));
  EXPECT_EQ(f.shell.windows["main"].size, (PhysicalSize{1920, 500}));
  EXPECT_NE(f.lines.at(0).find("dock=top offset=20 "), std::string::npos);
}

TEST(ApplyOverlayLayout, NoNativeWindowUsesShellOnly) {
  OverlayFixture f;
  f.display.dpi.clear();
  f.shell.windows["main"].scale = 1.5;
  apply_overlay_layout(f.shell, f.display, f.log_fn(), std::nullopt);
  EXPECT_TRUE(f.display.no_activate.empty());
  EXPECT_EQ(f.shell.windows["main"].size, (PhysicalSize{1920, 750}));
  EXPECT_NE(f.lines.at(0).find("win32_scale=1.5 dpr=None eff_scale=1.5"), std::string::npos);
}

TEST(ApplyOverlayLayout, NoMainWindowDoesNothing) {
  OverlayFixture f;
  f.shell.windows.erase("main");
  apply_overlay_layout(f.shell, f.display, f.log_fn(), 1.0);
  EXPECT_TRUE(f.lines.empty());
  EXPECT_TRUE(f.display.moves.empty());
}

TEST(ApplyOverlayLayout, NoMonitorWritesTheOneLine) {
  OverlayFixture f;
  f.display.monitors.clear();
  apply_overlay_layout(f.shell, f.display, f.log_fn(), 1.0);
  EXPECT_EQ(f.lines,
            std::vector<std::string>{"apply_overlay_layout: resolve_target_monitor returned None"});
  EXPECT_TRUE(f.display.moves.empty());
}

TEST(ApplyOverlayLayout, UnusableLayoutUsesDefaults) {
  OverlayFixture f;
  testing::break_cell(f.state->layout);
  apply_overlay_layout(f.shell, f.display, f.log_fn(), std::nullopt);
  EXPECT_EQ(f.lines.at(0).rfind("apply_overlay_layout: dock=bottom offset=0 mon=", 0), 0u);
}

TEST(PlacementLine, ReadBackFailuresShowNone) {
  OverlayPlacement p;
  p.monitor = make_monitor_entry("X", false, {-5, 0, 10, 20}, {-5, 0, 10, 20});
  p.win32_scale = 1.25;
  p.eff_scale = 1.25;
  EXPECT_EQ(placement_log_line("  top", -3, p, 1e16, std::nullopt, std::nullopt),
            "apply_overlay_layout: dock=  top offset=-3 mon=X primary=false wa=(-5, 0, 10, 20) "
            "req=(0,0 0x0) win32_scale=1.25 dpr=Some(1e16) eff_scale=1.25 actual_pos=None "
            "actual_size=None");
}

struct LayoutCase {
  const char* what;
  std::optional<std::string> target_arg;
  std::string stored_target;
};

class SetOverlayLayoutTarget : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(SetOverlayLayoutTarget, StoresTrimmedTarget) {
  OverlayFixture f;
  f.state->layout->set({"bottom", "OLD", 0});
  set_overlay_layout(f.shell, f.display, f.log_fn(), " top ", 7, std::nullopt,
                     GetParam().target_arg);
  auto layout = *f.state->layout->get();
  EXPECT_EQ(layout.target_monitor, GetParam().stored_target) << GetParam().what;
  EXPECT_EQ(layout.dock_edge, " top ");
  EXPECT_EQ(layout.offset_y, 7);
}

INSTANTIATE_TEST_SUITE_P(Table, SetOverlayLayoutTarget,
                         ::testing::Values(LayoutCase{"spaces only", std::string("   "), "primary"},
                                           LayoutCase{"absent keeps", std::nullopt, "OLD"},
                                           LayoutCase{"trimmed", std::string("\t\\\\.\\DISPLAY2 "),
                                                      "\\\\.\\DISPLAY2"}));

struct DprCase {
  std::optional<double> argument;
  double stored;
  const char* rendered;
};

class SetOverlayLayoutDpr : public ::testing::TestWithParam<DprCase> {};

TEST_P(SetOverlayLayoutDpr, StoresOnlyUsableRatiosAndLogsTheArgument) {
  OverlayFixture f;
  set_overlay_layout(f.shell, f.display, f.log_fn(), "bottom", 0, GetParam().argument,
                     std::nullopt);
  EXPECT_DOUBLE_EQ(*f.state->dpr->get(), GetParam().stored);
  ASSERT_EQ(f.lines.size(), 1u);
  EXPECT_NE(f.lines[0].find(std::string(" dpr=") + GetParam().rendered + " "), std::string::npos)
      << f.lines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetOverlayLayoutDpr,
    ::testing::Values(DprCase{5.0, 1.0, "Some(5.0)"}, DprCase{0.3, 1.0, "Some(0.3)"},
                      DprCase{std::nullopt, 1.0, "None"}, DprCase{0.5, 0.5, "Some(0.5)"},
                      DprCase{4.0, 4.0, "Some(4.0)"}, DprCase{std::nan(""), 1.0, "Some(NaN)"}));

TEST(SetOverlayLayout, WithoutAppStateStillPlaces) {
  OverlayFixture f;
  f.shell.manage_state(nullptr);
  set_overlay_layout(f.shell, f.display, f.log_fn(), "top", 0, 2.0, std::string("x"));
  EXPECT_EQ(f.display.moves.size(), 1u);
  EXPECT_EQ(f.display.moves[0].height, 1000);
  EXPECT_NE(f.lines.at(0).find("dock=bottom"), std::string::npos);  // defaults were read
}

}  // namespace
}  // namespace vesk
