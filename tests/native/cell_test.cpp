/*
 * Tests SharedCell, a value shared between handles and guarded by a lock. get, set and with report
 * whether they ran through an optional or a bool, and once a body throws while holding the lock
 * the cell refuses all later access. The file also checks the initial values of the start cells
 * and the defaults of OverlayLayout.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "lib/base/cell.h"
#include "lib/runtime/app_state.h"

namespace vesk {
namespace {

TEST(Cell, get_and_set_share_one_value_between_holders) {
  SharedCell<int> a = make_cell(1);
  // Copying the handle shares the one cell rather than its value, so a write through b is read
  // back through a.
  SharedCell<int> b = a;
  EXPECT_TRUE(b->set(7));
  EXPECT_EQ(a->get(), 7);
}

TEST(Cell, with_returns_what_the_body_computes) {
  auto cell = make_cell(std::string("ab"));
  // A body that returns a value comes back wrapped in an optional; a body that returns void yields
  // a bool, true when it ran.
  EXPECT_EQ(cell->with([](std::string& s) { return s.size(); }), std::optional<size_t>(2));
  EXPECT_TRUE(cell->with([](std::string& s) { s += "c"; }));
  EXPECT_EQ(cell->get(), "abc");
}

TEST(Cell, throwing_while_locked_makes_it_unusable_for_good) {
  auto cell = make_cell(5);
  // The exception reaches the caller unchanged, and from then on the cell refuses access, so the
  // write of 6 made before the throw is never read back.
  EXPECT_THROW(cell->with([](int& v) {
    v = 6;
    throw std::runtime_error("holder failed");
  }),
               std::runtime_error);
  EXPECT_FALSE(cell->usable());
  // Readers get nothing (and use their fallback), writers skip.
  EXPECT_EQ(cell->get(), std::nullopt);
  EXPECT_FALSE(cell->set(9));
  bool ran = false;
  // On an unusable cell a void body is not called at all, which the ran flag confirms below.
  EXPECT_FALSE(cell->with([&](int&) { ran = true; }));
  EXPECT_EQ(cell->with([&](int& v) { return v; }), std::nullopt);
  EXPECT_FALSE(ran);
}

TEST(Cell, a_failure_in_one_cell_leaves_others_usable) {
  StartCells cells = make_start_cells();
  // A thrown int, not only a std::exception, is enough to make the cell unusable.
  EXPECT_ANY_THROW(cells.dragging->with([](bool&) { throw 1; }));
  EXPECT_FALSE(cells.dragging->usable());
  // Each start cell has its own lock and its own failure state, so dpr stays readable.
  EXPECT_TRUE(cells.dpr->usable());
}

TEST(Cell, concurrent_flips_are_not_lost) {
  auto cell = make_cell(0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Four threads each add 10000 through with; a total of 40000 shows that no increment was lost.
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i)
        cell->with([](int& v) { ++v; });
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(cell->get(), 40000);
}

TEST(StartCells, start_with_their_initial_values) {
  StartCells cells = make_start_cells();
  // get returns an optional, so each of these comparisons also requires the cell to be usable.
  EXPECT_EQ(cells.hit_rects->get(), std::vector<HitRect>{});
  EXPECT_EQ(cells.dragging->get(), false);
  EXPECT_EQ(cells.dpr->get(), 1.0);
  auto ignore = cells.ignore_cursor->get();
  ASSERT_TRUE(ignore);  // the cell is usable and holds "no decision yet"
  EXPECT_FALSE(ignore->has_value());
  auto throttle = cells.hit_log_throttle->get();
  ASSERT_TRUE(throttle);
  EXPECT_EQ(throttle->last_count, std::numeric_limits<std::size_t>::max());
  EXPECT_FALSE(throttle->last_time.has_value());
  EXPECT_EQ(cells.obs_state->get(), "{}");
}

TEST(OverlayLayout, defaults_are_bottom_primary_zero) {
  OverlayLayout layout;
  EXPECT_EQ(layout.dock_edge, "bottom");
  EXPECT_EQ(layout.target_monitor, "primary");
  EXPECT_EQ(layout.offset_y, 0);
}

}  // namespace
}  // namespace vesk
