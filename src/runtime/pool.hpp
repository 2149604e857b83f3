#pragma once
// The task pools that run commands. A task may block on the network or on a
// wait; a pool grows whenever no worker is idle, up to its cap, so a slow
// task rarely delays another, and idle workers above the floor retire after
// a while.
//
// Every task belongs to a kind (a command's name, say). No kind may hold
// more than its share of the workers, so a flood of one kind always leaves
// workers for the others; tasks past a kind's share or past the cap wait, in
// the order they came within their kind, and the kinds take turns at each
// free worker. A kind whose newer calls replace older ones (a search run per
// keystroke) may take its newest task first instead.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>

namespace kz::runtime {

// The pool for work that may wait on a peer (network calls, the browser's
// sign-in). A thousand pending CRM calls of a few seconds each come through
// in well under a minute, and the threads stay far below a per-user limit.
inline constexpr std::size_t kMaxWorkers = 160;
// One kind's share of it: the rest stays free for a click's own call.
inline constexpr std::size_t kMaxWorkersPerKind = 128;
// The pool for quick work on the process's own state (the session token,
// settings, the memory database); it never waits behind the network.
inline constexpr std::size_t kMaxLocalWorkers = 16;
inline constexpr std::size_t kMaxLocalWorkersPerKind = 8;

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

// The order a kind's waiting tasks start in.
enum class Order : std::uint8_t { Arrival, NewestFirst };

class Pool {
 public:
  // max_per_kind 0: a kind may take every worker.
  explicit Pool(std::size_t min_workers = 2, std::chrono::milliseconds idle_timeout = std::chrono::seconds(30),
                std::size_t max_workers = kMaxWorkers, ThreadStarter start_thread = {}, std::size_t max_per_kind = 0);
  ~Pool();  // waits for the running tasks and the queue to finish
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Queues the task and lets go of it. False when it cannot run: no worker
  // is there and none could be started; the task is then dropped unrun.
  // A kind's order is the one it was first spawned with while it had tasks.
  bool spawn(std::string_view kind, std::function<void()> task, Order order = Order::Arrival);
  bool spawn(std::function<void()> task) { return spawn({}, std::move(task)); }

  // Starts the task and hands back its result (see Forked).
  template <class F>
  auto submit(std::string_view kind, F&& f) -> Forked<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto state = std::make_shared<typename Forked<R>::State>();
    state->task = std::packaged_task<R()>(std::forward<F>(f));
    Forked<R> forked(state);
    spawn(kind, [state] { state->run(); });  // if it cannot start, get() runs it
    return forked;
  }
  template <class F>
  auto submit(F&& f) -> Forked<std::invoke_result_t<F>> {
    return submit({}, std::forward<F>(f));
  }

  std::size_t workers() const;
  std::size_t idle_workers() const;
  std::size_t queued() const;
  // Tasks of the kind running now.
  std::size_t running(std::string_view kind) const;
  std::size_t max_workers() const { return max_workers_; }
  std::size_t max_per_kind() const { return max_per_kind_; }

 private:
  struct Entry {
    std::uint64_t id;
    std::function<void()> task;
  };
  struct Kind {
    std::deque<Entry> queue;
    std::size_t running = 0;
    Order order = Order::Arrival;
  };
  using Kinds = std::map<std::string, Kind, std::less<>>;

  void worker_loop();
  bool has_runnable() const;
  std::size_t runnable() const;
  // Takes the next task that may run, the kinds in turn; nullptr when none may.
  Kinds::iterator take(std::function<void()>& task);
  void forget_if_done(Kinds::iterator it);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::condition_variable done_cv_;
  Kinds kinds_;
  // The kinds with queued tasks, in turn order; each at most once.
  std::deque<Kinds::iterator> turns_;
  std::size_t queued_ = 0;
  std::uint64_t next_id_ = 0;
  std::size_t workers_ = 0;
  std::size_t starting_ = 0;  // started, not yet looking for work
  std::size_t idle_ = 0;
  std::size_t min_workers_;
  std::size_t max_workers_;
  std::size_t max_per_kind_;
  std::chrono::milliseconds idle_timeout_;
  ThreadStarter start_thread_;
  bool stopping_ = false;
};

// The process-wide pool for work that may wait on a peer.
Pool& shared_pool();
// The process-wide pool for quick local work.
Pool& local_pool();

}  // namespace kz::runtime
