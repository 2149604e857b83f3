#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <future>

#include "runtime/pool.hpp"

namespace kz::runtime {
namespace {

// Every task waits until all of them run at once: with a pool that did not
// grow past its busy workers this would never finish.
TEST(Pool, GrowsSoThatBlockedTasksNeverWaitForEachOther) {
  Pool pool(2);
  constexpr int kTasks = 64;
  std::barrier all_running(kTasks + 1);
  std::atomic<int> done{0};
  for (int i = 0; i < kTasks; ++i) {
    pool.spawn([&] {
      all_running.arrive_and_wait();
      done.fetch_add(1);
    });
  }
  auto waiter = std::async(std::launch::async, [&] { all_running.arrive_and_wait(); });
  ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "tasks were serialised";
  while (done.load() < kTasks) std::this_thread::yield();
  EXPECT_GE(pool.workers(), static_cast<std::size_t>(kTasks));
}

TEST(Pool, SubmitHandsBackResultsAndIdleWorkersAreReused) {
  Pool pool(1, std::chrono::seconds(30));
  for (int round = 0; round < 20; ++round) {
    EXPECT_EQ(pool.submit([round] { return round * 2; }).get(), round * 2);
    // The result is handed back before the worker is idle again.
    while (pool.idle_workers() < pool.workers()) std::this_thread::yield();
  }
  EXPECT_EQ(pool.workers(), 1u) << "an idle worker takes the next task";
}

TEST(Pool, IdleWorkersAboveTheFloorRetire) {
  Pool pool(1, std::chrono::milliseconds(20));
  std::barrier both(3);
  pool.spawn([&] { both.arrive_and_wait(); });
  pool.spawn([&] { both.arrive_and_wait(); });
  both.arrive_and_wait();
  for (int i = 0; i < 500 && pool.workers() > 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(pool.workers(), 1u);
}

}  // namespace
}  // namespace kz::runtime
