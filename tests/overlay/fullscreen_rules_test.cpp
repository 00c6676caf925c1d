/*
 * Tests fullscreen_reason and covers_monitor against a fake display. A table of single changes to
 * a default window shows which window facts rule it out and how many free pixels an edge may
 * leave, and in each reported case the reason is the window's class name. The order tests check
 * that the first qualifying window wins, that cheap checks come before class-name reads, and that
 * own windows are skipped only when their handles are listed. A second table covers the
 * notification-state path, which reports "quns_fullscreen" even for a window the scan would
 * ignore.
 */
#include "lib/overlay/fullscreen_rules.h"

#include <gtest/gtest.h>

#include <functional>

#include "fake_display.h"
#include "lib/overlay/monitor_list.h"

namespace vesk {
namespace {

using testing::FakeDisplaySystem;
using testing::FakeWindowFacts;

// Rectangles are left, top, right, bottom: "2 px free bottom" below is {0, 0, 1920, 1078}.
constexpr ScreenRect kMonitor{0, 0, 1920, 1080};
const MonitorEntry kNoTaskbar = make_monitor_entry("M", true, kMonitor, kMonitor);
// Differs from kNoTaskbar only in its first rectangle, which is 40 px shorter at the bottom.
const MonitorEntry kWithTaskbar = make_monitor_entry("M", true, {0, 0, 1920, 1040}, kMonitor);

// Each row changes one fact of the default window; `reported` is whether the scan then names it.
struct ScanCase {
  const char* what;
  std::function<void(FakeWindowFacts&)> change;
  const MonitorEntry* monitor;
  bool reported;
};

class FullscreenScan : public ::testing::TestWithParam<ScanCase> {};

// The default window facts must qualify, as the "borderless exact" row shows. Handles 1 and 2 are
// passed as the own-window list.
TEST_P(FullscreenScan, Rules) {
  FakeDisplaySystem display;
  FakeWindowFacts window;
  GetParam().change(window);
  display.windows = {window};
  auto reason = fullscreen_reason(display, *GetParam().monitor, {1, 2});
  EXPECT_EQ(reason.has_value(), GetParam().reported) << GetParam().what;
  if (reason) {
    EXPECT_EQ(*reason, window.class_name);
  }
}

auto rect(ScreenRect r) {
  return [r](FakeWindowFacts& w) { w.rect = r; };
}

// A window may leave up to 2 px free on a side, but not 3, and a rectangle larger than the monitor
// still counts. A full caption is reported only over a monitor with a shortened work area. The
// excluded class names match only with the same case, and handle 2 is excluded because it is in
// the own-window list.
INSTANTIATE_TEST_SUITE_P(
    Table, FullscreenScan,
    ::testing::Values(
        ScanCase{"borderless exact", [](FakeWindowFacts&) {}, &kNoTaskbar, true},
        ScanCase{"full caption, no taskbar", [](FakeWindowFacts& w) { w.full_caption = true; },
                 &kNoTaskbar, false},
        ScanCase{"full caption over the taskbar", [](FakeWindowFacts& w) { w.full_caption = true; },
                 &kWithTaskbar, true},
        ScanCase{"maximised to the work area", rect({0, 0, 1920, 1040}), &kWithTaskbar, false},
        ScanCase{"2 px free left", rect({2, 0, 1920, 1080}), &kNoTaskbar, true},
        ScanCase{"3 px free left", rect({3, 0, 1920, 1080}), &kNoTaskbar, false},
        ScanCase{"2 px free bottom", rect({0, 0, 1920, 1078}), &kNoTaskbar, true},
        ScanCase{"3 px free right", rect({0, 0, 1917, 1080}), &kNoTaskbar, false},
        ScanCase{"larger than monitor", rect({-8, -8, 1928, 1088}), &kNoTaskbar, true},
        ScanCase{"no rect", [](FakeWindowFacts& w) { w.rect.reset(); }, &kNoTaskbar, false},
        ScanCase{"minimised", [](FakeWindowFacts& w) { w.minimized = true; }, &kNoTaskbar, false},
        ScanCase{"invisible", [](FakeWindowFacts& w) { w.visible = false; }, &kNoTaskbar, false},
        ScanCase{"cloaked", [](FakeWindowFacts& w) { w.cloaked = true; }, &kNoTaskbar, false},
        ScanCase{
            "tool window",
            [](FakeWindowFacts& w) { w.extended_styles = uint32_t(ExtendedStyle::ToolWindow); },
            &kNoTaskbar, false},
        ScanCase{
            "no-activate",
            [](FakeWindowFacts& w) { w.extended_styles = uint32_t(ExtendedStyle::NoActivate); },
            &kNoTaskbar, false},
        ScanCase{
            "transparent",
            [](FakeWindowFacts& w) { w.extended_styles = uint32_t(ExtendedStyle::Transparent); },
            &kNoTaskbar, false},
        ScanCase{"untitled", [](FakeWindowFacts& w) { w.title_length = 0; }, &kNoTaskbar, false},
        ScanCase{"Progman", [](FakeWindowFacts& w) { w.class_name = "Progman"; }, &kNoTaskbar,
                 false},
        ScanCase{"WorkerW", [](FakeWindowFacts& w) { w.class_name = "WorkerW"; }, &kNoTaskbar,
                 false},
        ScanCase{"Shell_SecondaryTrayWnd",
                 [](FakeWindowFacts& w) { w.class_name = "Shell_SecondaryTrayWnd"; }, &kNoTaskbar,
                 false},
        ScanCase{"Windows.UI.Core.CoreWindow",
                 [](FakeWindowFacts& w) { w.class_name = "Windows.UI.Core.CoreWindow"; },
                 &kNoTaskbar, false},
        ScanCase{"case differs: not excluded", [](FakeWindowFacts& w) { w.class_name = "progman"; },
                 &kNoTaskbar, true},
        ScanCase{"own window", [](FakeWindowFacts& w) { w.handle = 2; }, &kNoTaskbar, false}));

// windows_visited of 2 shows the scan stopped at First, and class_reads of 1 shows the hidden
// window was rejected without its class being read. The filter handed to the display carries the
// monitor rectangle and kScanTolerance.
TEST(FullscreenScanOrder, FirstQualifyingWinsAndCheapRulesSpareClassReads) {
  FakeDisplaySystem display;
  FakeWindowFacts hidden = testing::window_facts(10, "Hidden");
  hidden.visible = false;
  FakeWindowFacts first = testing::window_facts(11, "First");
  FakeWindowFacts second = testing::window_facts(12, "Second");
  display.windows = {hidden, first, second};
  EXPECT_EQ(fullscreen_reason(display, kNoTaskbar, {}), "First");
  EXPECT_EQ(display.windows_visited, 2);
  EXPECT_EQ(display.class_reads, 1);
  ASSERT_TRUE(display.last_filter);  // a real display may leave out non-covering windows
  EXPECT_EQ(display.last_filter->monitor, kMonitor);
  EXPECT_EQ(display.last_filter->tolerance, kScanTolerance);
}

// With an empty own-window list, handle 1 is judged like any other window; listing it removes it.
TEST(FullscreenScanOrder, OwnWindowsJudgedLikeOthersWhenNotListed) {
  FakeDisplaySystem display;
  display.windows = {testing::window_facts(1, "Overlay")};
  EXPECT_EQ(fullscreen_reason(display, kNoTaskbar, {}), "Overlay");
  EXPECT_FALSE(fullscreen_reason(display, kNoTaskbar, {1}));
}

// One row: the notification state the display reports (none if nullopt), the foreground window's
// rectangle and handle, and whether "quns_fullscreen" is expected.
struct QuickCase {
  std::optional<int> state;
  ScreenRect foreground_rect;
  NativeWindow foreground;
  bool fires;
};

class QuickTest : public ::testing::TestWithParam<QuickCase> {};

TEST_P(QuickTest, NotificationStateAndForegroundWindow) {
  FakeDisplaySystem display;
  // Invisible and untitled: the scan would never report it.
  FakeWindowFacts window = testing::window_facts(GetParam().foreground == 1 ? 1u : 50u, "Any");
  window.visible = false;
  window.title_length = 0;
  window.rect = GetParam().foreground_rect;
  display.windows = {window};
  display.notification = GetParam().state;
  display.foreground = GetParam().foreground;
  auto reason = fullscreen_reason(display, kNoTaskbar, {1, 2});
  EXPECT_EQ(reason == std::optional<std::string>("quns_fullscreen"), GetParam().fires);
  if (!GetParam().fires) {
    EXPECT_FALSE(reason);
  }
}

// States 2, 3 and 4 fire, while 1, 5 and no state do not. A 16 px margin on every side still fires
// ({16, 16, 1904, 1064}), but 17 px free on the left or at the bottom (1080 − 1063) does not. An
// own foreground window (1) or no foreground window (0) never fires.
INSTANTIATE_TEST_SUITE_P(Table, QuickTest,
                         ::testing::Values(QuickCase{3, {16, 16, 1904, 1064}, 50, true},
                                           QuickCase{2, {0, 0, 1920, 1080}, 50, true},
                                           QuickCase{4, {0, 0, 1920, 1080}, 50, true},
                                           QuickCase{3, {17, 0, 1920, 1080}, 50, false},
                                           QuickCase{3, {0, 0, 1920, 1063}, 50, false},
                                           QuickCase{5, {0, 0, 1920, 1080}, 50, false},
                                           QuickCase{1, {0, 0, 1920, 1080}, 50, false},
                                           QuickCase{std::nullopt, {0, 0, 1920, 1080}, 50, false},
                                           QuickCase{3, {0, 0, 1920, 1080}, 1, false},
                                           QuickCase{3, {0, 0, 1920, 1080}, 0, false}));

// At the int32 limits, a width or difference taken in 32 bits would overflow. Here the huge
// rectangle must cover itself, and a 10 px square must not cover it, even though a wrapped
// subtraction could make it look as if it did.
TEST(CoversMonitor, NoWrapAtTheEdgesOfTheRange) {
  ScreenRect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  EXPECT_TRUE(covers_monitor(huge, huge, kScanTolerance));
  EXPECT_FALSE(covers_monitor({0, 0, 10, 10}, huge, kQuickTestTolerance));
}

}  // namespace
}  // namespace vesk
