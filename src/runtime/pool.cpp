#include "runtime/pool.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

namespace kz::runtime {

Pool::Pool(std::size_t min_workers, std::chrono::milliseconds idle_timeout, std::size_t max_workers,
           ThreadStarter start_thread)
    : min_workers_(min_workers),
      max_workers_(std::max<std::size_t>(max_workers, 1)),
      idle_timeout_(idle_timeout),
      start_thread_(std::move(start_thread)) {
  if (!start_thread_) start_thread_ = [](std::function<void()> fn) { std::thread(std::move(fn)).detach(); };
}

Pool::~Pool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  done_cv_.wait(lock, [this] { return workers_ == 0; });
}

bool Pool::spawn(std::function<void()> task) {
  std::unique_lock lock(mu_);
  const std::uint64_t id = next_id_++;
  queue_.push_back({id, std::move(task)});
  // A new worker only when the idle ones cannot take every queued task and
  // the cap allows; otherwise the task waits its turn.
  if (idle_ >= queue_.size() || workers_ >= max_workers_) {
    cv_.notify_one();
    return true;
  }
  ++workers_;
  lock.unlock();
  try {
    start_thread_([this] { worker_loop(); });
    return true;
  } catch (const std::system_error&) {
  }
  lock.lock();
  --workers_;
  if (workers_ > 0) return true;  // a running worker will get to it
  // Nobody will ever run it: take it back (unless a worker that just ended
  // took it already) so the caller can answer for it.
  auto it = std::find_if(queue_.begin(), queue_.end(), [id](const Entry& e) { return e.id == id; });
  if (it == queue_.end()) return true;
  std::function<void()> dropped = std::move(it->task);
  queue_.erase(it);
  if (stopping_) done_cv_.notify_all();
  lock.unlock();
  return false;  // `dropped` dies outside the lock
}

std::size_t Pool::workers() const {
  std::lock_guard lock(mu_);
  return workers_;
}

std::size_t Pool::idle_workers() const {
  std::lock_guard lock(mu_);
  return idle_;
}

std::size_t Pool::queued() const {
  std::lock_guard lock(mu_);
  return queue_.size();
}

void Pool::worker_loop() {
  std::unique_lock lock(mu_);
  for (;;) {
    while (queue_.empty()) {
      if (stopping_) goto retire;
      ++idle_;
      bool woke = cv_.wait_for(lock, idle_timeout_, [this] { return !queue_.empty() || stopping_; });
      --idle_;
      if (!woke && workers_ > min_workers_) goto retire;
    }
    {
      auto task = std::move(queue_.front().task);
      queue_.pop_front();
      lock.unlock();
      task();
      task = nullptr;  // the task's captures die outside the lock
      lock.lock();
    }
  }
retire:
  --workers_;
  if (workers_ == 0) done_cv_.notify_all();
}

Pool& shared_pool() {
  // Never destroyed: detached workers may still be finishing at exit.
  static Pool* pool = new Pool();
  return *pool;
}

}  // namespace kz::runtime
