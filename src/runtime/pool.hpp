#pragma once
// The task pool that runs every command. A task may block on the network or
// on a wait; the pool grows whenever no worker is idle, up to its cap, so a
// slow task rarely delays another. Past the cap tasks wait in the queue in
// the order they came, and idle workers above the floor retire after a while.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <type_traits>

namespace kz::runtime {

// Enough to keep hundreds of locations' calls moving, few enough that a
// burst of pending commands never nears a per-user thread limit.
inline constexpr std::size_t kMaxWorkers = 64;

// Starts fn on a new thread of its own; throws (std::system_error) when no
// thread can be made.
using ThreadStarter = std::function<void(std::function<void()> fn)>;

// A task handed to the pool whose result someone waits for. get() runs the
// task on the waiting thread when no worker has taken it yet, so a task that
// waits for another can never be stuck behind it in a full queue.
template <class R>
class Forked {
 public:
  struct State {
    std::packaged_task<R()> task;
    std::atomic<bool> taken{false};
    void run() {
      if (!taken.exchange(true)) task();
    }
  };
  explicit Forked(std::shared_ptr<State> s) : state_(std::move(s)), future_(state_->task.get_future()) {}
  R get() {
    state_->run();
    return future_.get();
  }

 private:
  std::shared_ptr<State> state_;
  std::future<R> future_;
};

class Pool {
 public:
  explicit Pool(std::size_t min_workers = 2, std::chrono::milliseconds idle_timeout = std::chrono::seconds(30),
                std::size_t max_workers = kMaxWorkers, ThreadStarter start_thread = {});
  ~Pool();  // waits for the running tasks and the queue to finish
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Queues the task and lets go of it. False when it cannot run: no worker
  // is there and none could be started; the task is then dropped unrun.
  bool spawn(std::function<void()> task);

  // Starts the task and hands back its result (see Forked).
  template <class F>
  auto submit(F&& f) -> Forked<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto state = std::make_shared<typename Forked<R>::State>();
    state->task = std::packaged_task<R()>(std::forward<F>(f));
    Forked<R> forked(state);
    spawn([state] { state->run(); });  // if it cannot start, get() runs it
    return forked;
  }

  std::size_t workers() const;
  std::size_t idle_workers() const;
  std::size_t queued() const;
  std::size_t max_workers() const { return max_workers_; }

 private:
  struct Entry {
    std::uint64_t id;
    std::function<void()> task;
  };
  void worker_loop();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  std::deque<Entry> queue_;
  std::uint64_t next_id_ = 0;
  std::size_t workers_ = 0;
  std::size_t idle_ = 0;
  std::size_t min_workers_;
  std::size_t max_workers_;
  std::chrono::milliseconds idle_timeout_;
  ThreadStarter start_thread_;
  bool stopping_ = false;
};

// The process-wide pool on which commands and callbacks run.
Pool& shared_pool();

}  // namespace kz::runtime
