#include "lib/overlay/monitor_list.h"

#include <gtest/gtest.h>

#include "fake_display.h"

namespace vesk {
namespace {

MonitorEntry at(std::string name, bool primary, int32_t left, int32_t top) {
  ScreenRect r{left, top, left + 1920, top + 1080};
  return make_monitor_entry(std::move(name), primary, r, r);
}

std::vector<std::string> names(const std::vector<MonitorEntry>& list) {
  std::vector<std::string> out;
  for (const auto& m : list)
    out.push_back(m.device_name);
  return out;
}

struct SortCase {
  const char* what;
  std::vector<MonitorEntry> enumerated;
  std::vector<std::string> expected;
};

class MonitorSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(MonitorSort, PrimaryFirstThenLeftThenTopStable) {
  testing::FakeDisplaySystem display;
  display.monitors = GetParam().enumerated;
  EXPECT_EQ(names(list_monitors(display)), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MonitorSort,
    ::testing::Values(
        SortCase{
            "primary on the right", {at("A", false, 0, 0), at("P", true, 1920, 0)}, {"P", "A"}},
        SortCase{"signed left edges",
                 {at("R", false, 1920, 0), at("P", true, 0, 0), at("L", false, -1920, 0)},
                 {"P", "L", "R"}},
        SortCase{"stacked: smaller top first",
                 {at("P", true, 0, 0), at("LOW", false, 1920, 1080), at("UP", false, 1920, 0)},
                 {"P", "UP", "LOW"}},
        SortCase{"equal keys keep enumeration order",
                 {at("B", false, 5, 5), at("A", false, 5, 5), at("C", false, 5, 5)},
                 {"B", "A", "C"}},
        SortCase{"empty", {}, {}}));

TEST(MonitorJson, KeysInDeclaredOrderWithSignedRectangles) {
  auto m = make_monitor_entry("\\\\.\\DISPLAY2", false, {-1280, 0, 0, 1024}, {-1280, 0, 0, 1024});
  EXPECT_EQ(monitors_to_json({m}).dump(),
            R"([{"device_name":"\\\\.\\DISPLAY2","is_primary":false,"width":1280,"height":1024,)"
            R"("work_rect":[-1280,0,0,1024],"monitor_rect":[-1280,0,0,1024]}])");
  EXPECT_EQ(monitors_to_json({}).dump(), "[]");
}

TEST(MonitorJson, ControlCharactersAreEscaped) {
  auto m = make_monitor_entry("a\"b\n", true, {}, {});
  EXPECT_EQ(monitor_to_json(m)["device_name"].dump(), R"("a\"b\n")");
}

}  // namespace
}  // namespace vesk
