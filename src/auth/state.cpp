/*
 * Keeps one browser sign-in at a time under a single mutex and condition variable: begin_attempt
 * replaces the pending Attempt, deliver stores an outcome on it, and wait_for_outcome sleeps until
 * that outcome arrives or the attempt is replaced. Each waiter keeps its own shared pointer, so a
 * replaced attempt stays alive for the waiter to see that it was cancelled.
 */
#include "auth/state.hpp"

namespace kz::auth {

std::uint64_t AuthState::begin_attempt() {
  std::lock_guard lock(mu_);
  if (pending_) pending_->cancelled = true;
  pending_ = std::make_shared<Attempt>();
  pending_->id = ++next_id_;
  cv_.notify_all();
  return pending_->id;
}

void AuthState::abandon_attempt(std::uint64_t attempt) {
  std::lock_guard lock(mu_);
  if (pending_ && pending_->id == attempt) {
    pending_->cancelled = true;
    pending_.reset();
  }
  cv_.notify_all();
}

SignInOutcome AuthState::wait_for_outcome() {
  std::unique_lock lock(mu_);
  std::shared_ptr<Attempt> a = pending_;
  if (!a) return err(GhlError::other(kNoSignInText));
  std::uint64_t me = ++a->waiter;
  cv_.notify_all();  // an earlier wait on this attempt ends as cancelled
  // With two waits, the first takes number 1 and the second raises waiter to 2, so the first
  // wakes, sees 1 != 2 and fails, while the second keeps waiting.
  cv_.wait(lock, [&] { return a->waiter != me || a->cancelled || a->outcome.has_value(); });
  if (a->waiter != me || a->cancelled) return err(GhlError::network(kCancelledText));
  SignInOutcome outcome = std::move(*a->outcome);
  if (pending_ == a) pending_.reset();  // the attempt is over
  return outcome;
}

bool AuthState::deliver(SignInOutcome outcome) {
  {
    std::lock_guard lock(mu_);
    if (!pending_ || pending_->outcome || pending_->cancelled) return false;
    pending_->outcome = std::move(outcome);
  }
  cv_.notify_all();
  return true;
}

bool AuthState::attempt_pending() const {
  std::lock_guard lock(mu_);
  return pending_ != nullptr;
}

std::uint64_t AuthState::waits_on_attempt() const {
  std::lock_guard lock(mu_);
  return pending_ ? pending_->waiter : 0;
}

}  // namespace kz::auth
