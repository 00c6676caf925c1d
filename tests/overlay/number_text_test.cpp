#include "lib/base/number_text.h"

#include <gtest/gtest.h>

#include <tuple>

namespace vesk {
namespace {

using Case = std::tuple<double, const char*>;

class ScaleText : public ::testing::TestWithParam<Case> {};
TEST_P(ScaleText, IsShortestWithoutExponent) {
  EXPECT_EQ(format_scale(std::get<0>(GetParam())), std::get<1>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Table, ScaleText,
                         ::testing::Values(Case{1.0, "1"}, Case{1.25, "1.25"}, Case{1.5, "1.5"},
                                           Case{0.1, "0.1"}, Case{1e16, "10000000000000000"},
                                           Case{-2.0, "-2"}));

class DebugText : public ::testing::TestWithParam<Case> {};
TEST_P(DebugText, HasFractionOrExponent) {
  EXPECT_EQ(format_float_debug(std::get<0>(GetParam())), std::get<1>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Table, DebugText,
                         ::testing::Values(Case{1.0, "1.0"}, Case{1.25, "1.25"}, Case{5.0, "5.0"},
                                           Case{0.3, "0.3"}, Case{1e16, "1e16"},
                                           Case{1.5e17, "1.5e17"}, Case{1e-5, "1e-5"},
                                           Case{0.0001, "0.0001"}, Case{0.0, "0.0"},
                                           Case{-412.0, "-412.0"},
                                           Case{9999999999999998.0, "9999999999999998.0"}));

class WholeText : public ::testing::TestWithParam<Case> {};
TEST_P(WholeText, RoundsHalfToEven) {
  EXPECT_EQ(format_whole(std::get<0>(GetParam())), std::get<1>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(Table, WholeText,
                         ::testing::Values(Case{2.5, "2"}, Case{3.5, "4"}, Case{0.5, "0"},
                                           Case{-0.4, "-0"}, Case{-2.5, "-2"}, Case{10.0, "10"},
                                           Case{11.5, "12"}, Case{1e20, "100000000000000000000"}));

}  // namespace
}  // namespace vesk

#include "lib/base/utf16_text.h"

namespace vesk {
namespace {

TEST(Utf16Text, DeviceNameBufferRules) {
  char16_t full[32];
  for (auto& u : full)
    u = u'A';
  EXPECT_EQ(fixed_utf16_to_utf8(full, 32), std::string(32, 'A'));
  char16_t name[32] = {u'\\', u'\\', u'.', u'\\', u'D', 0, u'X'};
  EXPECT_EQ(fixed_utf16_to_utf8(name, 32), "\\\\.\\D");
  char16_t lone[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, u'\u00e9'};
  EXPECT_EQ(utf16_to_utf8(lone, 7),
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD\xF0\x9F\x98\x80\xC3\xA9");
  char16_t trailing_high[] = {u'x', 0xD83D};
  EXPECT_EQ(utf16_to_utf8(trailing_high, 2), "x\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vesk
