#include <gtest/gtest.h>

#include "lib/tray/tray_icon.h"

namespace vesk {
namespace {

struct Pixel {
  int r, g, b, a;
};

Pixel at(const TrayIcon& icon, uint32_t x, uint32_t y) {
  size_t i = (y * icon.width + x) * 4;
  return {icon.rgba[i], icon.rgba[i + 1], icon.rgba[i + 2], icon.rgba[i + 3]};
}

TEST(TrayIcon, is_32_by_32_rgba_with_transparent_corners_and_an_opaque_middle) {
  TrayIcon icon = draw_tray_icon();
  EXPECT_EQ(icon.width, 32u);
  EXPECT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);
  for (auto [x, y] : {std::pair{0u, 0u}, {31u, 0u}, {0u, 31u}, {31u, 31u}})
    EXPECT_EQ(at(icon, x, y).a, 0) << x << "," << y;
  EXPECT_EQ(at(icon, 16, 16).a, 255);
  EXPECT_EQ(at(icon, 16, 1).a, 255);
}

TEST(TrayIcon, background_shades_from_violet_at_the_top_left_to_cyan_at_the_bottom_right) {
  TrayIcon icon = draw_tray_icon();
  Pixel top_left = at(icon, 3, 3);
  Pixel bottom_right = at(icon, 28, 28);
  EXPECT_GT(top_left.r, bottom_right.r);
  EXPECT_LT(top_left.g, bottom_right.g);
  EXPECT_GT(top_left.b, top_left.g) << "violet: more blue than green";
  EXPECT_GT(bottom_right.g, bottom_right.r) << "cyan: more green than red";
}

}  // namespace
}  // namespace vesk
