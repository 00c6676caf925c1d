#include "lib/overlay/hit_debug.h"

#include <gtest/gtest.h>

#include "overlay_fixture.h"

namespace vesk {
namespace {

using testing::OverlayFixture;

TEST(HitDebug, FreshStartInAscendingKeyOrder) {
  OverlayFixture f;
  f.shell.windows["main"].position = {0, 540};
  f.shell.windows["main"].size = {1920, 500};
  f.display.cursor = ClientPoint{412, 37};
  EXPECT_EQ(get_hit_debug(f.shell, *f.state, f.display).dump(),
            R"({"ghost_mode":false,"hit_rects":[],"ignore_cursor":null,"main_window":)"
            R"({"cursor":[412.0,37.0],"dpr":1.0,"pos":[0,540],"scale":1.0,"size":[1920,500]}})");
}

TEST(HitDebug, RectanglesAndAppliedState) {
  OverlayFixture f;
  f.state->hit_rects->set({{1.5, 2, 3, 4}});
  f.state->ignore_cursor->set(true);
  f.state->switches[Switch::Ghost]->set(true);
  f.display.dpi[1] = 144;
  auto out = get_hit_debug(f.shell, *f.state, f.display);
  EXPECT_EQ(out["hit_rects"].dump(), R"([{"height":4.0,"width":3.0,"x":1.5,"y":2.0}])");
  EXPECT_EQ(out["ignore_cursor"], true);
  EXPECT_EQ(out["ghost_mode"], true);
  EXPECT_EQ(out["main_window"]["scale"], 1.5);
  EXPECT_TRUE(out["main_window"]["cursor"].is_null());  // no cursor position
}

TEST(HitDebug, NoMainWindow) {
  OverlayFixture f;
  f.shell.windows.erase("main");
  EXPECT_EQ(get_hit_debug(f.shell, *f.state, f.display).dump(),
            R"({"ghost_mode":false,"hit_rects":[],"ignore_cursor":null,"main_window":null})");
}

TEST(HitDebug, DpiZeroAndNoNativeHandle) {
  OverlayFixture f;
  f.display.dpi[1] = 0;
  EXPECT_EQ(get_hit_debug(f.shell, *f.state, f.display)["main_window"]["scale"], 1.0);
  f.display.dpi.clear();
  f.display.cursor = ClientPoint{1, 1};
  auto window = get_hit_debug(f.shell, *f.state, f.display)["main_window"];
  EXPECT_TRUE(window["scale"].is_null());
  EXPECT_TRUE(window["cursor"].is_null());
  EXPECT_FALSE(window["pos"].is_null());
  EXPECT_FALSE(window["size"].is_null());
}

TEST(HitDebug, UnusableCellsFallBack) {
  OverlayFixture f;
  f.state->switches[Switch::Ghost]->set(true);
  testing::break_cell(f.state->hit_rects);
  testing::break_cell(f.state->switches[Switch::Ghost]);
  testing::break_cell(f.state->ignore_cursor);
  testing::break_cell(f.state->dpr);
  auto out = get_hit_debug(f.shell, *f.state, f.display);
  EXPECT_EQ(out["hit_rects"].dump(), "[]");
  EXPECT_EQ(out["ghost_mode"], false);
  EXPECT_TRUE(out["ignore_cursor"].is_null());
  EXPECT_TRUE(out["main_window"]["dpr"].is_null());
}

}  // namespace
}  // namespace vesk
