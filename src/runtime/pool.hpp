#pragma once
// The task pool that runs every command. A task may block on the network or
// on a wait; the pool grows whenever no worker is idle, so a slow task never
// delays another, and idle workers above the floor retire after a while.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

namespace kz::runtime {

class Pool {
 public:
  explicit Pool(std::size_t min_workers = 2, std::chrono::milliseconds idle_timeout = std::chrono::seconds(30));
  ~Pool();  // waits for the running tasks and the queue to finish
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Starts the task and lets go of it.
  void spawn(std::function<void()> task);

  // Starts the task and hands back its result.
  template <class F>
  auto submit(F&& f) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto fut = task->get_future();
    spawn([task] { (*task)(); });
    return fut;
  }

  std::size_t workers() const;
  std::size_t idle_workers() const;

 private:
  void worker_loop();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  std::deque<std::function<void()>> queue_;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  std::size_t min_workers_;
  std::chrono::milliseconds idle_timeout_;
  bool stopping_ = false;
};

// The process-wide pool on which commands and callbacks run.
Pool& shared_pool();

}  // namespace kz::runtime
