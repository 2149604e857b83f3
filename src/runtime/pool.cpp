#include "runtime/pool.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

namespace kz::runtime {

Pool::Pool(std::size_t min_workers, std::chrono::milliseconds idle_timeout, std::size_t max_workers,
           ThreadStarter start_thread, std::size_t max_per_kind)
    : min_workers_(min_workers),
      max_workers_(std::max<std::size_t>(max_workers, 1)),
      max_per_kind_(max_per_kind == 0 ? max_workers_ : std::min(max_per_kind, max_workers_)),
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

bool Pool::has_runnable() const {
  return std::any_of(turns_.begin(), turns_.end(),
                     [this](Kinds::iterator k) { return k->second.running < max_per_kind_; });
}

std::size_t Pool::runnable() const {
  std::size_t n = 0;
  for (Kinds::iterator k : turns_) n += std::min(k->second.queue.size(), max_per_kind_ - k->second.running);
  return n;
}

Pool::Kinds::iterator Pool::take(std::function<void()>& task) {
  for (auto t = turns_.begin(); t != turns_.end(); ++t) {
    Kinds::iterator k = *t;
    if (k->second.running >= max_per_kind_) continue;
    auto& queue = k->second.queue;
    if (k->second.order == Order::NewestFirst) {
      task = std::move(queue.back().task);
      queue.pop_back();
    } else {
      task = std::move(queue.front().task);
      queue.pop_front();
    }
    --queued_;
    ++k->second.running;
    // The kind goes to the back of the turns, or out when it has no more.
    turns_.erase(t);
    if (!k->second.queue.empty()) turns_.push_back(k);
    return k;
  }
  return kinds_.end();
}

void Pool::forget_if_done(Kinds::iterator it) {
  if (it->second.running == 0 && it->second.queue.empty()) kinds_.erase(it);
}

bool Pool::spawn(std::string_view kind_name, std::function<void()> task, Order order) {
  std::unique_lock lock(mu_);
  const std::uint64_t id = next_id_++;
  auto kind = kinds_.find(kind_name);
  if (kind == kinds_.end()) kind = kinds_.emplace(std::string(kind_name), Kind{{}, 0, order}).first;
  if (kind->second.queue.empty()) turns_.push_back(kind);
  kind->second.queue.push_back({id, std::move(task)});
  ++queued_;
  // A new worker only when the idle and starting ones cannot take every task
  // that may run now and the cap allows; otherwise the task waits its turn.
  if (idle_ + starting_ >= runnable() || workers_ >= max_workers_) {
    cv_.notify_one();
    return true;
  }
  ++workers_;
  ++starting_;
  lock.unlock();
  try {
    start_thread_([this] { worker_loop(); });
    return true;
  } catch (const std::system_error&) {
  }
  lock.lock();
  --workers_;
  --starting_;
  if (workers_ > 0) {  // a running worker will get to it
    cv_.notify_one();
    return true;
  }
  // Nobody will ever run it: take it back (unless a worker that just ended
  // took it already) so the caller can answer for it.
  kind = kinds_.find(kind_name);
  if (kind == kinds_.end()) return true;
  auto& queue = kind->second.queue;
  auto it = std::find_if(queue.begin(), queue.end(), [id](const Entry& e) { return e.id == id; });
  if (it == queue.end()) return true;
  std::function<void()> dropped = std::move(it->task);
  queue.erase(it);
  --queued_;
  if (queue.empty()) turns_.erase(std::find(turns_.begin(), turns_.end(), kind));
  forget_if_done(kind);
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
  return queued_;
}

std::size_t Pool::running(std::string_view kind) const {
  std::lock_guard lock(mu_);
  auto it = kinds_.find(kind);
  return it == kinds_.end() ? 0 : it->second.running;
}

void Pool::worker_loop() {
  std::unique_lock lock(mu_);
  --starting_;
  for (;;) {
    std::function<void()> task;
    Kinds::iterator kind = take(task);
    while (kind == kinds_.end()) {
      // Tasks of a kind at its share are left to that kind's running workers.
      if (stopping_) goto retire;
      ++idle_;
      bool woke = cv_.wait_for(lock, idle_timeout_, [this] { return has_runnable() || stopping_; });
      --idle_;
      if (!woke && workers_ > min_workers_) goto retire;
      kind = take(task);
    }
    lock.unlock();
    task();
    task = nullptr;  // the task's captures die outside the lock
    lock.lock();
    --kind->second.running;
    forget_if_done(kind);
  }
retire:
  --workers_;
  if (workers_ == 0) done_cv_.notify_all();
}

Pool& shared_pool() {
  // Never destroyed: detached workers may still be finishing at exit.
  static Pool* pool = new Pool(2, std::chrono::seconds(30), kMaxWorkers, {}, kMaxWorkersPerKind);
  return *pool;
}

Pool& local_pool() {
  static Pool* pool = new Pool(1, std::chrono::seconds(30), kMaxLocalWorkers, {}, kMaxLocalWorkersPerKind);
  return *pool;
}

}  // namespace kz::runtime
