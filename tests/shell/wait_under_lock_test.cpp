// Nothing waits for another thread while it holds a cell's lock: the main
// loop may need that very cell, and the program would hang. A debug build
// checks it at every place that waits; this program builds those places
// (the main-loop queue, the in-order worker) as a debug build does.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
#include <functional>
#include <stdexcept>

#include "lib/base/cell.h"
#include "lib/base/serial_worker.h"
#include "main_loop_queue.h"

#ifdef NDEBUG
#error "these checks exist in debug builds only: build this test without NDEBUG"
#endif

namespace vesk {
namespace {

using namespace std::chrono_literals;

// Runs `job` on the in-order worker and the main loop until the job is
// done: the job then ends the loop through `queue`.
void run_main_loop_for(MainLoopQueue& queue, SerialWorker& in_order, std::function<void()> job) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  in_order.post([&queue, loop, job = std::move(job)] {
    job();
    queue.post([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

TEST(WaitUnderCellLockDeathTest, a_switch_emitting_from_the_in_order_thread_under_its_flag_ends) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        MainLoopQueue queue;
        queue.open();
        SerialWorker in_order(ThreadRole::InOrder);
        auto autostart = make_cell(false);
        run_main_loop_for(queue, in_order, [&] {
          // A click written and announced under the flag's lock: the
          // announcement waits for the main loop.
          autostart->with([&](bool& on) {
            on = !on;
            (void)queue.call([] {});
          });
        });
      },
      "a call handed to the main loop waits while this thread holds a cell's lock");
}

TEST(WaitUnderCellLock, a_switch_that_lets_go_of_its_flag_first_reaches_the_main_loop) {
  MainLoopQueue queue;
  queue.open();
  SerialWorker in_order(ThreadRole::InOrder);
  auto autostart = make_cell(false);
  bool announced = false;
  run_main_loop_for(queue, in_order, [&] {
    auto now_on = autostart->with([](bool& on) { return on = !on; });
    ASSERT_TRUE(now_on);
    EXPECT_TRUE(queue.call([&] { announced = *now_on; }));
  });
  EXPECT_TRUE(announced);
  queue.close();
}

TEST(WaitUnderCellLockDeathTest, draining_or_ending_a_worker_under_a_cells_lock_ends_the_process) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto cell = make_cell(0);
  EXPECT_DEATH(
      {
        SerialWorker worker;
        cell->with([&](int&) { (void)worker.drain(60s); });
      },
      "SerialWorker::drain waits while this thread holds a cell's lock");
  EXPECT_DEATH(cell->with([](int&) { SerialWorker worker; }),
               "SerialWorker's end waits while this thread holds a cell's lock");
  // Outside the lock both are fine.
  SerialWorker worker;
  worker.post([&] { cell->set(1); });
  EXPECT_TRUE(worker.drain(60s));
  EXPECT_EQ(cell->get(), 1);
}

TEST(CellLockCount, counts_the_locks_a_thread_holds_while_their_code_runs) {
  auto outer = make_cell(0);
  auto inner = make_cell(0);
  EXPECT_EQ(cell_locks_held(), 0);
  outer->with([&](int&) {
    EXPECT_EQ(cell_locks_held(), 1);
    // Two locks at once break another rule; the count still holds.
    inner->with([](int&) { EXPECT_EQ(cell_locks_held(), 2); });
    EXPECT_EQ(cell_locks_held(), 1);
  });
  EXPECT_TRUE(outer->set(3));
  EXPECT_EQ(outer->get(), 3);
  EXPECT_EQ(cell_locks_held(), 0);
  EXPECT_THROW(outer->with([](int&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_EQ(cell_locks_held(), 0) << "a holder that fails lets go of its count too";
}

}  // namespace
}  // namespace vesk
