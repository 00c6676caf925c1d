#include "lib/overlay/placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "overlay_fixture.h"

namespace vesk {
namespace {

using testing::OverlayFixture;

MonitorEntry monitor_with_work(ScreenRect work) {
  return make_monitor_entry("M", true, work, work);
}

struct PlaceCase {
  const char* what;
  ScreenRect work;
  double win32_scale;
  std::optional<double> ratio;
  const char* dock;
  int32_t offset;
  double eff_scale;
  int32_t x, y, width, height;
};

class Placement : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(Placement, Arithmetic) {
  const auto& c = GetParam();
  auto p = place_on_monitor(monitor_with_work(c.work), c.win32_scale, c.ratio, c.dock, c.offset);
  EXPECT_DOUBLE_EQ(p.eff_scale, c.eff_scale) << c.what;
  EXPECT_EQ(p.x, c.x) << c.what;
  EXPECT_EQ(p.y, c.y) << c.what;
  EXPECT_EQ(p.width, c.width) << c.what;
  EXPECT_EQ(p.height, c.height) << c.what;
}

constexpr ScreenRect kWork{0, 0, 1920, 1040};

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlaceCase{"bottom at 1.0", kWork, 1.0, 1.0, "bottom", 0, 1.0, 0, 540, 1920, 500},
        PlaceCase{"dpi 144 wins", kWork, 1.5, 1.0, "bottom", 0, 1.5, 0, 290, 1920, 750},
        PlaceCase{"top offset 20 at 1.25", kWork, 1.25, 1.0, "top", 20, 1.25, 0, 25, 1920, 625},
        PlaceCase{"top offset 800 stops at bottom", kWork, 1.0, 1.0, "top", 800, 1.0, 0, 540, 1920,
                  500},
        PlaceCase{"bottom offset 800 stops at top", kWork, 1.0, 1.0, "bottom", 800, 1.0, 0, 0, 1920,
                  500},
        PlaceCase{"562.5 rounds away from zero", kWork, 1.125, std::nullopt, "bottom", 0, 1.125, 0,
                  477, 1920, 563},
        PlaceCase{"offset 10 at 1.25 gives 13", kWork, 1.25, std::nullopt, "bottom", 10, 1.25, 0,
                  402, 1920, 625},
        PlaceCase{"negative offset is 0", kWork, 1.0, std::nullopt, "bottom", -40, 1.0, 0, 540,
                  1920, 500},
        PlaceCase{"narrow work area widened",
                  {0, 0, 300, 1040},
                  1.0,
                  std::nullopt,
                  "bottom",
                  0,
                  1.0,
                  0,
                  540,
                  320,
                  500},
        PlaceCase{"short work area",
                  {0, 0, 1280, 150},
                  1.0,
                  std::nullopt,
                  "bottom",
                  0,
                  1.0,
                  0,
                  0,
                  1280,
                  200},
        PlaceCase{"capital Top docks bottom", kWork, 1.0, std::nullopt, "Top", 0, 1.0, 0, 540, 1920,
                  500},
        PlaceCase{"spaced top docks bottom", kWork, 1.0, std::nullopt, " top", 0, 1.0, 0, 540, 1920,
                  500},
        PlaceCase{"ratio 2.0 over dpi 96", kWork, 1.0, 2.0, "bottom", 0, 2.0, 0, 40, 1920, 1000},
        PlaceCase{"left of primary",
                  {-1920, 0, 0, 1040},
                  1.0,
                  std::nullopt,
                  "bottom",
                  0,
                  1.0,
                  -1920,
                  540,
                  1920,
                  500},
        PlaceCase{"NaN dpi scale takes the ratio", kWork, std::nan(""), 1.0, "bottom", 0, 1.0, 0,
                  540, 1920, 500}));

TEST(RoundSaturating, HalvesAwayFromZeroAndSaturates) {
  EXPECT_EQ(round_saturating(562.5), 563);
  EXPECT_EQ(round_saturating(-2.5), -3);
  EXPECT_EQ(round_saturating(1e12), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(round_saturating(-1e12), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(round_saturating(std::nan("")), 0);
  EXPECT_EQ(round_saturating(std::numeric_limits<double>::infinity()),
            std::numeric_limits<int32_t>::max());
}

TEST(RoundSaturating, HugeOffsetSaturatesInsteadOfWrapping) {
  auto p = place_on_monitor(monitor_with_work({0, 0, 1920, 1040}), 4.0, std::nullopt, "top",
                            std::numeric_limits<int32_t>::max());
  EXPECT_EQ(p.height, 1040);
  EXPECT_EQ(p.y, 0);  // the bottom edge still stops at the work area's bottom
}

struct TargetCase {
  const char* target;
  const char* expected;
};

class TargetResolution : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TargetResolution, PicksMonitor) {
  testing::FakeDisplaySystem display;
  ScreenRect r{0, 0, 1920, 1080};
  ScreenRect right{1920, 0, 3840, 1080};
  display.monitors = {
      make_monitor_entry("\\\\.\\DISPLAY2", false, right, right),
      make_monitor_entry("\\\\.\\DISPLAY1", true, r, r),
      make_monitor_entry("Écran", false, {3840, 0, 4000, 100}, {3840, 0, 4000, 100})};
  auto m = resolve_target_monitor(display, GetParam().target);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->device_name, GetParam().expected) << "target [" << GetParam().target << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Table, TargetResolution,
    ::testing::Values(
        TargetCase{"primary", "\\\\.\\DISPLAY1"}, TargetCase{"PrImArY", "\\\\.\\DISPLAY1"},
        TargetCase{"  primary \t", "\\\\.\\DISPLAY1"}, TargetCase{"", "\\\\.\\DISPLAY1"},
        TargetCase{"\u3000\u00a0", "\\\\.\\DISPLAY1"},
        TargetCase{"\\\\.\\display2", "\\\\.\\DISPLAY2"},
        TargetCase{" \\\\.\\DISPLAY2\n", "\\\\.\\DISPLAY2"},
        TargetCase{"\u2003\\\\.\\DISPLAY2\u3000", "\\\\.\\DISPLAY2"},
        TargetCase{"\\\\.\\DISPLAY9", "\\\\.\\DISPLAY1"}, TargetCase{"Écran", "Écran"},
        TargetCase{"éCRAN", "\\\\.\\DISPLAY1"}, TargetCase{"primary2", "\\\\.\\DISPLAY1"}));

TEST(TargetResolutionFallback, NoPrimaryFlagGivesFirstSorted) {
  testing::FakeDisplaySystem display;
  ScreenRect a{100, 0, 200, 100};
  ScreenRect b{0, 50, 100, 100};
  display.monitors = {make_monitor_entry("A", false, a, a), make_monitor_entry("B", false, b, b)};
  EXPECT_EQ(resolve_target_monitor(display, "primary")->device_name, "B");
}

TEST(TargetResolutionFallback, EmptyListUsesPrimaryRectsOrNone) {
  testing::FakeDisplaySystem display;
  EXPECT_FALSE(resolve_target_monitor(display, "primary"));
  display.primary_rects = MonitorRects{{0, 0, 1600, 860}, {0, 0, 1600, 900}};
  auto m = resolve_target_monitor(display, "\\\\.\\DISPLAY1");
  ASSERT_TRUE(m);
  EXPECT_EQ(*m, make_monitor_entry("PRIMARY", true, {0, 0, 1600, 860}, {0, 0, 1600, 900}));
  EXPECT_EQ(m->width, 1600);
  EXPECT_EQ(m->height, 900);
}

struct RatioCase {
  std::optional<uint32_t> dpi;
  std::optional<double> stored;
  std::optional<double> argument;
  double eff_scale;
};

class RatioChoice : public ::testing::TestWithParam<RatioCase> {};

TEST_P(RatioChoice, EffectiveScale) {
  OverlayFixture f;
  if (GetParam().dpi)
    f.display.dpi[1] = *GetParam().dpi;
  else
    f.display.dpi.erase(1);
  f.shell.windows["main"].scale = 1.75;
  if (GetParam().stored)
    f.state->dpr->set(*GetParam().stored);
  else
    testing::break_cell(f.state->dpr);
  auto p = compute_overlay_placement(f.shell, f.display, "main", "bottom", 0, "primary",
                                     GetParam().argument);
  ASSERT_TRUE(p);
  EXPECT_DOUBLE_EQ(p->eff_scale, GetParam().eff_scale);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RatioChoice,
    ::testing::Values(RatioCase{96, 1.25, 4.5, 1.25}, RatioCase{96, 1.25, std::nan(""), 1.25},
                      RatioCase{96, 1.25, 0.4, 1.25}, RatioCase{96, 1.25, 0.5, 1.0},
                      RatioCase{96, 1.25, 4.0, 4.0}, RatioCase{96, 1.25, std::nullopt, 1.25},
                      RatioCase{0, 0.5, std::nullopt, 1.0}, RatioCase{144, 1.0, 1.0, 1.5},
                      RatioCase{96, std::nullopt, std::nullopt, 1.0},
                      RatioCase{std::nullopt, 1.0, std::nullopt, 1.75}));

TEST(ComputePlacement, WithoutMonitorNothing) {
  OverlayFixture f;
  f.display.monitors.clear();
  EXPECT_FALSE(compute_overlay_placement(f.shell, f.display, "main", "bottom", 0, "primary", 1.0));
}

}  // namespace
}  // namespace vesk
