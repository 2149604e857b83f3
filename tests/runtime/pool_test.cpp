#include "runtime/pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <future>
#include <mutex>
#include <numeric>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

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

// A task that waits for another it submitted never deadlocks a full pool
// nor a kind at its share: the waiting task runs the other itself when no
// worker has taken it.
TEST(Pool, SubmittedTasksRunOnTheWaiterWhenEveryWorkerIsBusy) {
  struct Case {
    std::size_t max_workers, per_kind;
    const char* inner_kind;
  };
  for (const Case c : {Case{2, 0, ""}, Case{2, 1, ""}, Case{3, 1, "inner"}}) {
    Pool pool(1, std::chrono::seconds(30), c.max_workers, {}, c.per_kind);
    std::vector<std::future<int>> outer;
    for (int i = 0; i < 8; ++i) {
      auto p = std::make_shared<std::promise<int>>();
      outer.push_back(p->get_future());
      pool.spawn([&pool, p, i, &c] { p->set_value(pool.submit(c.inner_kind, [i] { return i * 10; }).get() + 1); });
    }
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(outer[i].wait_for(std::chrono::seconds(30)), std::future_status::ready)
          << "deadlocked with " << c.max_workers << " workers, share " << c.per_kind;
      EXPECT_EQ(outer[i].get(), i * 10 + 1);
    }
  }
}

// One worker, held busy while the tasks queue: the kinds take turns at it,
// each kind's tasks in the order they came, or newest first for the kinds
// that ask for it (here "n").
TEST(Pool, KindsTakeTurnsAtAFreeWorker) {
  struct Case {
    std::vector<std::string> queued;  // the kind is the first letter
    std::vector<std::string> ran;
  };
  const Case cases[] = {
      {{"a1", "a2", "a3"}, {"a1", "a2", "a3"}},
      {{"a1", "a2", "a3", "b1", "b2", "c1"}, {"a1", "b1", "c1", "a2", "b2", "a3"}},
      {{"a1", "a2", "b1", "a3", "b2"}, {"a1", "b1", "a2", "b2", "a3"}},
      {{"b1", "a1", "a2", "a3", "c1", "b2"}, {"b1", "a1", "c1", "b2", "a2", "a3"}},
      {{"n1", "n2", "n3"}, {"n3", "n2", "n1"}},
      {{"n1", "a1", "n2", "a2", "n3"}, {"n3", "a1", "n2", "a2", "n1"}},
  };
  for (const Case& c : cases) {
    Pool pool(1, std::chrono::seconds(30), 1);
    std::promise<void> open;
    std::shared_future<void> door = open.get_future().share();
    pool.spawn("hold", [door] { door.wait(); });
    while (pool.queued() > 0) std::this_thread::yield();  // the worker holds it
    std::mutex mu;
    std::vector<std::string> ran;
    for (const std::string& name : c.queued) {
      const Order order = name[0] == 'n' ? Order::NewestFirst : Order::Arrival;
      ASSERT_TRUE(pool.spawn(
          name.substr(0, 1),
          [&, name] {
            std::lock_guard lock(mu);
            ran.push_back(name);
          },
          order));
    }
    open.set_value();
    while (pool.queued() > 0 || pool.idle_workers() < pool.workers()) std::this_thread::yield();
    std::lock_guard lock(mu);
    EXPECT_EQ(ran, c.ran) << "queued " << testing::PrintToString(c.queued);
  }
}

// A flood of one kind takes at most its share of the workers; another kind
// then still finds a worker at once. Without a share the flood takes them all.
TEST(Pool, AKindTakesAtMostItsShareAndLeavesTheRestToOthers) {
  struct Case {
    std::size_t max_workers, per_kind;
    std::size_t flood_running;  // of the 20 flooding tasks
    bool other_runs;            // while the flood holds its workers
  };
  const Case cases[] = {{4, 3, 3, true}, {4, 1, 1, true}, {4, 0, 4, false}, {4, 4, 4, false}, {4, 9, 4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.max_workers << " workers, share " << c.per_kind);
    std::promise<void> open;
    std::shared_future<void> door = open.get_future().share();
    std::promise<void> other_ran;
    std::atomic<int> flood_done{0};
    {
      Pool pool(0, std::chrono::seconds(30), c.max_workers, {}, c.per_kind);
      for (int i = 0; i < 20; ++i) {
        pool.spawn("search", [door, &flood_done] {
          door.wait();
          flood_done.fetch_add(1);
        });
      }
      for (int i = 0; i < 3000 && pool.running("search") < c.flood_running; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      EXPECT_EQ(pool.running("search"), c.flood_running);
      pool.spawn("click", [&other_ran] { other_ran.set_value(); });
      auto f = other_ran.get_future();
      EXPECT_EQ(f.wait_for(std::chrono::milliseconds(c.other_runs ? 10000 : 200)) == std::future_status::ready,
                c.other_runs);
      EXPECT_LE(pool.running("search"), c.flood_running) << "the flood never passes its share";
      EXPECT_LE(pool.workers(), c.max_workers);
      open.set_value();
      ASSERT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }  // leaving the scope waits for the queue
    EXPECT_EQ(flood_done.load(), 20);
  }
}

// A pool ends only after its queue is done, tasks held back by their share included.
TEST(Pool, EndingRunsEveryQueuedTask) {
  std::atomic<int> ran{0};
  {
    Pool pool(0, std::chrono::seconds(30), 4, {}, 1);
    for (int i = 0; i < 12; ++i) {
      pool.spawn(i % 2 ? "a" : "b", [&ran] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ran.fetch_add(1);
      });
    }
    EXPECT_LE(pool.workers(), 2u) << "two kinds of share one need two workers";
  }
  EXPECT_EQ(ran.load(), 12);
}

// The thread starter stands for the system: it fails as thread creation
// does at a per-user task limit.
TEST(Pool, AFailureToStartAThreadNeverEndsTheProcess) {
  std::atomic<int> allowed{1};
  Pool pool(0, std::chrono::seconds(30), 8, [&](std::function<void()> fn) {
    if (allowed.fetch_sub(1) <= 0)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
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
