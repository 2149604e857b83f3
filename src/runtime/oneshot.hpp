#pragma once
// A one-shot channel: one value from one sender to one receiver. The receiver
// learns when the sender is dropped without sending.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kz::runtime::oneshot {

namespace detail {
template <class T>
struct Slot {
  std::mutex mu;
  std::condition_variable cv;
  std::optional<T> value;
  bool closed = false;  // sender sent or was dropped
};
}  // namespace detail

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::Slot<T>> s) : slot_(std::move(s)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& o) noexcept {
    if (this != &o) {
      close();
      slot_ = std::move(o.slot_);
    }
    return *this;
  }
  ~Sender() { close(); }

  // Sends the value; false when the receiver is gone.
  bool send(T value) {
    if (!slot_) return false;
    bool delivered = slot_.use_count() > 1;
    {
      std::lock_guard lock(slot_->mu);
      slot_->value = std::move(value);
      slot_->closed = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
    return delivered;
  }
  bool receiver_alive() const { return slot_ && slot_.use_count() > 1; }

 private:
  void close() {
    if (!slot_) return;
    {
      std::lock_guard lock(slot_->mu);
      slot_->closed = true;
    }
    slot_->cv.notify_all();
    slot_.reset();
  }
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::Slot<T>> s) : slot_(std::move(s)) {}
  // Blocks until the value arrives; nullopt when the sender was dropped.
  std::optional<T> recv() {
    std::unique_lock lock(slot_->mu);
    slot_->cv.wait(lock, [this] { return slot_->closed; });
    return std::move(slot_->value);
  }

 private:
  std::shared_ptr<detail::Slot<T>> slot_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> channel() {
  auto slot = std::make_shared<detail::Slot<T>>();
  return {Sender<T>(slot), Receiver<T>(slot)};
}

}  // namespace kz::runtime::oneshot
