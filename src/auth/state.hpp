#pragma once
// AuthState: the account session. The shared TokenStore and the
// pending browser sign-in.
//
// The pending sign-in is an attempt that begin_sign_in creates before it
// opens the browser. The deep-link callback hands its outcome to the
// attempt; the outcome is kept until wait_for_sign_in takes it, so an
// outcome that arrives before the wait attaches is not lost. Each attempt
// accepts one outcome; a link while no attempt is pending is dropped.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ghl/core/error.hpp"
#include "ghl/token_store.hpp"
#include "util/result.hpp"

namespace kz::auth {

using ghl::GhlError;
using SignInOutcome = Result<std::string, GhlError>;

class AuthState {
 public:
  explicit AuthState(std::shared_ptr<ghl::TokenStore> store) : store_(std::move(store)) {}

  ghl::TokenStore& token_store() const { return *store_; }
  const std::shared_ptr<ghl::TokenStore>& shared_token_store() const { return store_; }

  // Starts a new attempt; an earlier one is cancelled (its wait fails with
  // "sign-in cancelled"). Gives the attempt's number.
  std::uint64_t begin_attempt();
  // Removes the attempt when it is still the pending one (the browser could
  // not be opened).
  void abandon_attempt(std::uint64_t attempt);
  // Waits for the pending attempt's outcome, without a time-out. A newer
  // wait or a newer attempt ends this one with Network "sign-in cancelled".
  // Fails at once when no attempt is pending.
  SignInOutcome wait_for_outcome();
  // The callback: gives the outcome to the pending attempt. False when it
  // was dropped (no attempt, or the attempt already has its outcome).
  bool deliver(SignInOutcome outcome);

  bool attempt_pending() const;
  // How many waits have attached to the pending attempt (0 without one).
  std::uint64_t waits_on_attempt() const;

 private:
  struct Attempt {
    std::uint64_t id = 0;
    std::optional<SignInOutcome> outcome;
    bool cancelled = false;
    std::uint64_t waiter = 0;  // the number of the wait that may take the outcome
  };
  std::shared_ptr<ghl::TokenStore> store_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<Attempt> pending_;
  std::uint64_t next_id_ = 0;
};

// The text of a wait that has no attempt to wait for.
inline constexpr const char* kNoSignInText = "No browser sign-in is in progress.";
inline constexpr const char* kCancelledText = "sign-in cancelled";

}  // namespace kz::auth
