// The work area of each monitor from what the panels and the window manager
// say (linux/panel_struts.h): pure rules, tested by tables.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "linux/panel_struts.h"

namespace vesk {
namespace {

constexpr ScreenSize kScreen{3200, 1080};
// The pet's monitor, a shorter one right of it, and a small one below that.
constexpr ScreenRect kTall{0, 0, 1920, 1080};
constexpr ScreenRect kShort{1920, 0, 3200, 800};
constexpr ScreenRect kSmall{1920, 800, 2240, 1000};

// _NET_WM_STRUT_PARTIAL of a panel along the bottom of the screen, over x
// from `start` to `end` (inclusive).
std::vector<uint32_t> bottom_strut(uint32_t size, uint32_t start, uint32_t end) {
  return {0, 0, 0, size, 0, 0, 0, 0, 0, 0, start, end};
}

TEST(ReservedBands, each_edge_of_a_strut_becomes_a_band_of_the_screen) {
  EXPECT_EQ(reserved_bands(bottom_strut(30, 0, 1919), {}, kScreen),
            (std::vector<ReservedBand>{{ScreenEdge::Bottom, {0, 1050, 1920, 1080}}}));
  // The older strut spans its whole edge.
  EXPECT_EQ(reserved_bands({}, {0, 0, 24, 0}, kScreen),
            (std::vector<ReservedBand>{{ScreenEdge::Top, {0, 0, 3200, 24}}}));
  EXPECT_EQ(reserved_bands({40, 0, 0, 0, 0, 599, 0, 0, 0, 0, 0, 0}, {0, 0, 24, 0}, kScreen),
            (std::vector<ReservedBand>{{ScreenEdge::Left, {0, 0, 40, 600}}}))
      << "the partial strut wins over the older one";
  EXPECT_TRUE(reserved_bands({}, {}, kScreen).empty());
  EXPECT_TRUE(reserved_bands({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, kScreen).empty());
}

TEST(PanelWindowBands, the_window_itself_once_per_edge_its_strut_reserves) {
  const ScreenRect bar{1920, 780, 3200, 800};
  std::vector<ReservedBand> struts = reserved_bands(bottom_strut(20, 1920, 3199), {}, kScreen);
  EXPECT_EQ(panel_window_bands(struts, bar),
            (std::vector<ReservedBand>{{ScreenEdge::Bottom, bar, BandSource::PanelWindow}}));
  struts.push_back(struts.front());
  EXPECT_EQ(panel_window_bands(struts, bar).size(), 1u);
  EXPECT_TRUE(panel_window_bands({}, bar).empty()) << "a window without a strut is no panel";
  EXPECT_TRUE(panel_window_bands(struts, {1920, 780, 1920, 800}).empty());
}

struct BandCase {
  const char* name;
  ScreenRect monitor;
  std::vector<ReservedBand> bands;
  ScreenRect work;
};

class WorkAreaFromBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(WorkAreaFromBands, the_monitor_minus_the_panels_that_stand_on_it) {
  EXPECT_EQ(work_area_from_bands(GetParam().monitor, GetParam().bands), GetParam().work);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, WorkAreaFromBands,
    ::testing::Values(
        BandCase{"bottom_panel_on_the_monitor",
                 kTall,
                 {{ScreenEdge::Bottom, {0, 1050, 1920, 1080}}},
                 {0, 0, 1920, 1050}},
        BandCase{"a_screen_bottom_band_misses_a_shorter_monitor",
                 kShort,
                 {{ScreenEdge::Bottom, {1920, 1060, 3200, 1080}}},
                 kShort},
        // i3bar on the shorter monitor: its strut says 20 px from the
        // screen's bottom, its window stands on the monitor's bottom.
        BandCase{"a_panel_window_on_the_bottom_of_a_shorter_monitor",
                 kShort,
                 {{ScreenEdge::Bottom, {1920, 1060, 3200, 1080}},
                  {ScreenEdge::Bottom, {1920, 780, 3200, 800}, BandSource::PanelWindow}},
                 {1920, 0, 3200, 780}},
        BandCase{"a_panel_window_within_two_pixels_of_the_edge",
                 kShort,
                 {{ScreenEdge::Bottom, {1920, 778, 3200, 798}, BandSource::PanelWindow}},
                 {1920, 0, 3200, 778}},
        BandCase{"a_panel_window_away_from_the_edge_reserves_nothing",
                 kTall,
                 {{ScreenEdge::Bottom, {0, 500, 1920, 530}, BandSource::PanelWindow}},
                 kTall},
        BandCase{"a_panel_window_on_another_monitor",
                 kSmall,
                 {{ScreenEdge::Bottom, {1920, 780, 3200, 800}, BandSource::PanelWindow}},
                 kSmall},
        BandCase{"a_left_panel_window_on_the_monitors_left_edge",
                 kShort,
                 {{ScreenEdge::Left, {1920, 0, 1968, 800}, BandSource::PanelWindow}},
                 {1968, 0, 3200, 800}},
        BandCase{"panels_that_leave_nothing_keep_the_monitor",
                 kSmall,
                 {{ScreenEdge::Top, {1920, 800, 2240, 900}, BandSource::PanelWindow},
                  {ScreenEdge::Bottom, {1920, 880, 2240, 1000}, BandSource::PanelWindow}},
                 kSmall}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

struct SourcesCase {
  const char* name;
  ScreenRect monitor;
  std::vector<ReservedBand> bands;
  std::vector<ScreenRect> listed;
  std::optional<ScreenRect> screen_work_area;
  ScreenRect work;
};

class WorkAreaOfMonitor : public ::testing::TestWithParam<SourcesCase> {};

TEST_P(WorkAreaOfMonitor, every_source_counts_where_it_is_right) {
  const SourcesCase& c = GetParam();
  EXPECT_EQ(work_area_of_monitor(c.monitor, c.bands, c.listed, c.screen_work_area), c.work);
}

INSTANTIATE_TEST_SUITE_P(Sources, WorkAreaOfMonitor,
                         ::testing::Values(
                             SourcesCase{
                                 "no_source_the_whole_monitor", kTall, {}, {}, std::nullopt, kTall},
                             // fluxbox: its toolbar sets no strut, only _NET_WORKAREA says so.
                             SourcesCase{"the_screen_work_area_when_it_is_all_there_is",
                                         kTall,
                                         {},
                                         {},
                                         ScreenRect{0, 0, 3200, 1046},
                                         {0, 0, 1920, 1046}},
                             // Window managers compute _NET_WORKAREA for one monitor: with a
                             // panel's strut there, the strut alone says what the others keep.
                             SourcesCase{"a_strut_wins_over_the_screen_work_area",
                                         kShort,
                                         {{ScreenEdge::Bottom, {0, 1050, 1920, 1080}}},
                                         {},
                                         ScreenRect{0, 0, 3200, 770},
                                         kShort},
                             SourcesCase{"the_per_monitor_list_wins_over_the_screen_work_area",
                                         kTall,
                                         {},
                                         {{0, 0, 1920, 1040}, {1920, 0, 3200, 800}},
                                         ScreenRect{0, 0, 3200, 700},
                                         {0, 0, 1920, 1040}},
                             SourcesCase{"struts_and_the_list_agree_on_the_smaller_area",
                                         kTall,
                                         {{ScreenEdge::Bottom, {0, 1050, 1920, 1080}}},
                                         {{24, 0, 1920, 1060}},
                                         std::nullopt,
                                         {24, 0, 1920, 1050}},
                             SourcesCase{"a_list_without_this_monitor_keeps_the_struts",
                                         kTall,
                                         {{ScreenEdge::Bottom, {0, 1050, 1920, 1080}}},
                                         {{1920, 0, 3200, 800}},
                                         std::nullopt,
                                         {0, 0, 1920, 1050}}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vesk
