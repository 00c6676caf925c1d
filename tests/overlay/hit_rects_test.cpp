#include "lib/overlay/hit_rects.h"

#include <gtest/gtest.h>

#include "overlay_fixture.h"

namespace vesk {
namespace {

using testing::OverlayFixture;
using Clock = std::chrono::steady_clock;

struct DecodeCase {
  const char* json;
  const char* error;  // nullptr: decodes
};

class DecodeHitRects : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeHitRects, ReasonText) {
  auto rects = decode_hit_rects(nlohmann::json::parse(GetParam().json));
  if (GetParam().error) {
    ASSERT_FALSE(rects) << GetParam().json;
    EXPECT_EQ(rects.error(), GetParam().error);
  } else {
    EXPECT_TRUE(rects) << (rects ? "" : rects.error());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, DecodeHitRects,
    ::testing::Values(
        DecodeCase{"[]", nullptr},
        DecodeCase{R"([[1,2,3,4],{"x":1,"y":2,"width":3,"height":4}])", nullptr},
        DecodeCase{R"([{"x":1,"y":2,"width":3,"height":4,"note":"a","z":null}])", nullptr},
        DecodeCase{"[[1.5,-2,0,1e3]]", nullptr},
        DecodeCase{R"({"rects":1})", "invalid type: map, expected a sequence"},
        DecodeCase{"null", "invalid type: null, expected a sequence"},
        DecodeCase{R"("abc")", "invalid type: string \"abc\", expected a sequence"},
        DecodeCase{"[[1,2,3]]", "invalid length 3, expected struct HitRect with 4 elements"},
        DecodeCase{"[[1,2,3,4,5]]", "invalid length 5, expected fewer elements in array"},
        DecodeCase{"[[]]", "invalid length 0, expected struct HitRect with 4 elements"},
        DecodeCase{"[[1,true]]", "invalid type: boolean `true`, expected f64"},
        DecodeCase{"[[1,2]]", "invalid length 2, expected struct HitRect with 4 elements"},
        DecodeCase{"[[1,2,3,\"4\",5]]", "invalid type: string \"4\", expected f64"},
        DecodeCase{"[5]", "invalid type: integer `5`, expected struct HitRect"},
        DecodeCase{"[-2.5]", "invalid type: floating point `-2.5`, expected struct HitRect"},
        DecodeCase{"[[1,2,3,4],null]", "invalid type: null, expected struct HitRect"},
        DecodeCase{R"([{"x":1,"y":2,"width":3}])", "missing field `height`"},
        DecodeCase{"[{}]", "missing field `x`"},
        DecodeCase{R"([{"X":1,"y":2,"width":3,"height":4}])", "missing field `x`"},
        DecodeCase{R"([{"x":1,"y":2,"width":[],"height":"h"}])",
                   "invalid type: string \"h\", expected f64"}));

TEST(DecodeHitRects, BothFormsGiveTheSameRectangle) {
  auto rects =
      decode_hit_rects(nlohmann::json::parse(R"([[1,2,3,4],{"height":4,"width":3,"y":2,"x":1}])"));
  ASSERT_TRUE(rects);
  EXPECT_EQ(*rects, (std::vector<HitRect>{{1, 2, 3, 4}, {1, 2, 3, 4}}));
}

TEST(FormatHitRect, WholeNumbersHalvesToEven) {
  EXPECT_EQ(format_hit_rect({10, 20, 300, 40}), "10,20(300x40)");
  EXPECT_EQ(format_hit_rect({10.5, 11.5, 0.5, 1.5}), "10,12(0x2)");
  EXPECT_EQ(format_hit_rect({-0.4, -3.5, 2.5, 3.5}), "-0,-4(2x4)");
  EXPECT_EQ(hit_rects_log_line({}), "set_hit_rects(phys): []");
  EXPECT_EQ(hit_rects_log_line({{1, 2, 3, 4}, {5, 6, 7, 8}}),
            "set_hit_rects(phys): [1,2(3x4); 5,6(7x8)]");
}

TEST(HitLogThrottle, TwoWholeSecondsFromTheLastLoggedLine) {
  OverlayFixture f;
  auto t0 = Clock::time_point{} + std::chrono::hours(1);
  auto log = f.log_fn();
  std::vector<HitRect> one{{1, 2, 3, 4}};
  set_hit_rects_at(*f.state, log, one, t0);
  EXPECT_EQ(f.lines.size(), 1u);
  set_hit_rects_at(*f.state, log, one, t0 + std::chrono::milliseconds(1900));
  EXPECT_EQ(f.lines.size(), 1u);
  set_hit_rects_at(*f.state, log, one, t0 + std::chrono::milliseconds(1999));
  EXPECT_EQ(f.lines.size(), 1u);
  set_hit_rects_at(*f.state, log, one, t0 + std::chrono::milliseconds(2000));
  EXPECT_EQ(f.lines.size(), 2u);
  set_hit_rects_at(*f.state, log, {}, t0 + std::chrono::milliseconds(2001));
  ASSERT_EQ(f.lines.size(), 3u);
  EXPECT_EQ(f.lines[2], "set_hit_rects(phys): []");
  set_hit_rects_at(*f.state, log, {}, t0 + std::chrono::milliseconds(1000));  // clock went back
  EXPECT_EQ(f.lines.size(), 3u);
  EXPECT_TRUE(f.state->hit_rects->get()->empty());
}

TEST(SetHitRects, UnusableThrottleStillStores) {
  OverlayFixture f;
  testing::break_cell(f.state->hit_log_throttle);
  set_hit_rects(*f.state, f.log_fn(), {{1, 2, 3, 4}});
  EXPECT_TRUE(f.lines.empty());
  EXPECT_EQ(f.state->hit_rects->get()->size(), 1u);
}

TEST(SetHitRects, UnusableListCellStillLogs) {
  OverlayFixture f;
  testing::break_cell(f.state->hit_rects);
  set_hit_rects(*f.state, f.log_fn(), {{1, 2, 3, 4}});
  EXPECT_EQ(f.lines.size(), 1u);
  EXPECT_FALSE(f.state->hit_rects->get());
}

TEST(SetGhostMode, ChecksTrayItemEvenWithUnusableCell) {
  OverlayFixture f;
  auto item = std::make_shared<testing::FakeCheckItem>("toggle_ghost", CheckMark::Unchecked);
  f.state->switch_items[Switch::Ghost] = item;
  testing::break_cell(f.state->switches[Switch::Ghost]);
  set_ghost_mode(*f.state, true);
  EXPECT_EQ(item->checked(), CheckMark::Checked);
  set_ghost_mode(*f.state, false);
  EXPECT_EQ(item->checked(), CheckMark::Unchecked);
}

TEST(SetDragging, Stores) {
  OverlayFixture f;
  set_dragging(*f.state, true);
  EXPECT_TRUE(*f.state->dragging->get());
}

}  // namespace
}  // namespace vesk
