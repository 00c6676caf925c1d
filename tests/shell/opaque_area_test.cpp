// What a screen without blending shows of a frame: the opaque enough pixels
// as y-x banded rectangles, each band the rows that share their runs.
#include "shell/opaque_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace vesk {
namespace {

// '#': opaque, '+': exactly the least alpha that counts, '-': one below it,
// '.': see-through. Each row is padded with opaque pixels the frame's width
// leaves out, which must never count.
struct OpaqueCase {
  const char* name;
  std::vector<std::string> rows;
  // The part of the frame that opaque_rects reads; it may reach past the frame or lie wholly
  // outside it.
  PixelRect area;
  // These are in the order opaque_rects returns them, since the loop below compares them index by
  // index.
  std::vector<PixelRect> expected;
};

class OpaqueAreaTest : public ::testing::TestWithParam<OpaqueCase> {};

TEST_P(OpaqueAreaTest, lists_the_drawn_pixels_band_by_band) {
  const OpaqueCase& c = GetParam();
  // Every row must be as long as the first, because each row adds width plus two padding pixels
  // and the stride assumes that.
  const int width = static_cast<int>(c.rows.front().size());
  const int stride_px = width + 2;
  std::vector<uint32_t> pixels;
  for (const std::string& row : c.rows) {
    for (char ch : row) {
      // '+' sits exactly at the threshold and must count, while '-' is one below and must not; the
      // colour bits stay fixed, so only alpha decides.
      uint32_t alpha = ch == '#'   ? 0xff
                       : ch == '+' ? kOpaqueMinAlpha
                       : ch == '-' ? kOpaqueMinAlpha - 1
                                   : 0;
      pixels.push_back(alpha << 24 | 0x102030u);
    }
    pixels.push_back(0xff000000u);
    pixels.push_back(0xff000000u);
  }
  // The stride is in bytes, four per pixel: a six-wide case has eight pixels, or 32 bytes, per
  // row. The frame reads the vector's own memory.
  MutablePixelFrame frame{reinterpret_cast<uint8_t*>(pixels.data()), width,
                          static_cast<int>(c.rows.size()), static_cast<std::size_t>(stride_px) * 4};
  std::vector<PixelRect> found = opaque_rects(frame, c.area);
  // A count mismatch stops the test here, so the loop never indexes past the expected list.
  ASSERT_EQ(found.size(), c.expected.size());
  for (std::size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i], c.expected[i])
        << "rectangle " << i << ": " << found[i].x << "," << found[i].y << " " << found[i].width
        << "x" << found[i].height;
}

// This is larger than any case's frame, so clipping leaves the whole frame to be read.
constexpr PixelRect kAll{0, 0, 1000, 1000};

// In rows_with_the_same_runs, rows 1 to 3 share the runs at x 1–2 and x 4, so one band of height 3
// gives two rectangles, and row 4 gives its own. In the clipped case, x runs from 0 to 3 and rows
// from 1 onward, which leaves {2, 1, 2, 1}.
INSTANTIATE_TEST_SUITE_P(
    Frames, OpaqueAreaTest,
    ::testing::Values(
        OpaqueCase{"nothing_drawn", {"......", "......"}, kAll, {}},
        OpaqueCase{"soft_edges_below_the_least_alpha_do_not_count",
                   {"-+##+-", "--++--"},
                   kAll,
                   {{1, 0, 4, 1}, {2, 1, 2, 1}}},
        OpaqueCase{"rows_with_the_same_runs_share_one_band",
                   {"......", ".##.#.", ".##.#.", ".##.#.", "######"},
                   kAll,
                   {{1, 1, 2, 3}, {4, 1, 1, 3}, {0, 4, 6, 1}}},
        OpaqueCase{"an_empty_row_ends_a_band",
                   {"##..", "....", "##.."},
                   kAll,
                   {{0, 0, 2, 1}, {0, 2, 2, 1}}},
        OpaqueCase{
            "runs_reach_the_frame_edges", {"#..#", "#..#"}, kAll, {{0, 0, 1, 2}, {3, 0, 1, 2}}},
        OpaqueCase{
            "only_the_area_is_read", {"######", "######", "######"}, {2, 1, 3, 1}, {{2, 1, 3, 1}}},
        OpaqueCase{"an_area_partly_outside_is_clipped",
                   {"..##", "..##"},
                   {-5, 1, 100, 100},
                   {{2, 1, 2, 1}}},
        OpaqueCase{"an_area_outside_gives_nothing", {"####"}, {4, 0, 3, 1}, {}}),
    [](const ::testing::TestParamInfo<OpaqueCase>& param_info) {
      return std::string(param_info.param.name);
    });

}  // namespace
}  // namespace vesk
