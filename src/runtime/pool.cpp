#include "runtime/pool.hpp"

#include <thread>

namespace kz::runtime {

Pool::Pool(std::size_t min_workers, std::chrono::milliseconds idle_timeout)
    : min_workers_(min_workers), idle_timeout_(idle_timeout) {}

Pool::~Pool() {
  std::unique_lock lock(mu_);
  stopping_ = true;
  cv_.notify_all();
  done_cv_.wait(lock, [this] { return workers_ == 0; });
}

void Pool::spawn(std::function<void()> task) {
  std::unique_lock lock(mu_);
  queue_.push_back(std::move(task));
  // Every queued task beyond the idle workers gets a new worker of its own.
  if (idle_ >= queue_.size()) {
    cv_.notify_one();
    return;
  }
  ++workers_;
  lock.unlock();
  std::thread([this] { worker_loop(); }).detach();
}

std::size_t Pool::workers() const {
  std::lock_guard lock(mu_);
  return workers_;
}

std::size_t Pool::idle_workers() const {
  std::lock_guard lock(mu_);
  return idle_;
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
      auto task = std::move(queue_.front());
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
