#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <algorithm>
#include <future>
#include <mutex>
#include <numeric>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/pool.hpp"

namespace kz::runtime {
namespace {

// Every task waits until all of them run at once: with a pool that did not
// grow past its busy workers this would never finish.
TEST(Pool, GrowsSoThatBlockedTasksNeverWaitForEachOther) {
  Pool pool(2, std::chrono::seconds(30), 64);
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
    // The result may come from this thread; the worker still takes its entry.
    while (pool.queued() > 0 || pool.idle_workers() < pool.workers()) std::this_thread::yield();
    std::promise<int> on_worker;
    pool.spawn([&] { on_worker.set_value(round); });
    EXPECT_EQ(on_worker.get_future().get(), round);
    while (pool.queued() > 0 || pool.idle_workers() < pool.workers()) std::this_thread::yield();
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

TEST(Pool, PastItsCapTasksWaitTheirTurnInOrder) {
  // One worker, held busy: whatever comes next can only queue, and runs in
  // the order it came.
  Pool pool(1, std::chrono::seconds(30), 1);
  std::promise<void> open;
  std::shared_future<void> door = open.get_future().share();
  std::mutex mu;
  std::vector<int> order;
  pool.spawn([door] { door.wait(); });
  while (pool.queued() > 0) std::this_thread::yield();  // the worker holds it
  for (int i = 0; i < 50; ++i) {
    EXPECT_TRUE(pool.spawn([&, i] {
      std::lock_guard lock(mu);
      order.push_back(i);
    }));
  }
  EXPECT_EQ(pool.workers(), 1u);
  EXPECT_EQ(pool.queued(), 50u);
  open.set_value();
  while (pool.queued() > 0 || pool.idle_workers() < pool.workers()) std::this_thread::yield();
  std::vector<int> expected(50);
  std::iota(expected.begin(), expected.end(), 0);
  std::lock_guard lock(mu);
  EXPECT_EQ(order, expected);
  EXPECT_EQ(pool.workers(), 1u);
}

// A task that waits for another it submitted never deadlocks a full pool:
// the waiting task runs the other itself when no worker has taken it.
TEST(Pool, SubmittedTasksRunOnTheWaiterWhenEveryWorkerIsBusy) {
  Pool pool(1, std::chrono::seconds(30), 2);
  std::vector<std::future<int>> outer;
  for (int i = 0; i < 8; ++i) {
    auto p = std::make_shared<std::promise<int>>();
    outer.push_back(p->get_future());
    pool.spawn([&pool, p, i] { p->set_value(pool.submit([i] { return i * 10; }).get() + 1); });
  }
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(outer[i].wait_for(std::chrono::seconds(30)), std::future_status::ready) << "deadlocked";
    EXPECT_EQ(outer[i].get(), i * 10 + 1);
  }
}

// The thread starter stands for the system: it fails as thread creation
// does at a per-user task limit.
TEST(Pool, AFailureToStartAThreadNeverEndsTheProcess) {
  std::atomic<int> allowed{1};
  Pool pool(0, std::chrono::seconds(30), 8, [&](std::function<void()> fn) {
    if (allowed.fetch_sub(1) <= 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(std::move(fn)).detach();
  });
  // One worker could be made; the tasks past it wait for that worker.
  std::promise<void> open;
  std::shared_future<void> door = open.get_future().share();
  std::atomic<int> ran{0};
  EXPECT_TRUE(pool.spawn([door, &ran] {
    door.wait();
    ran.fetch_add(1);
  }));
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(pool.spawn([&ran] { ran.fetch_add(1); }));
  EXPECT_EQ(pool.workers(), 1u);
  open.set_value();
  while (ran.load() < 21) std::this_thread::yield();

  // With no worker at all, the task is handed back unrun.
  Pool none(0, std::chrono::seconds(30), 8, [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  bool run = false;
  EXPECT_FALSE(none.spawn([&run] { run = true; }));
  EXPECT_EQ(none.queued(), 0u);
  EXPECT_EQ(none.submit([] { return 7; }).get(), 7) << "a submitted task runs on the waiter";
  EXPECT_FALSE(run);
}

}  // namespace
}  // namespace kz::runtime
