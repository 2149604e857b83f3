/*
 * Settles an e-mail's id: the other read fields are moved across, and a missing id becomes
 * "missing-id-" plus the clock in hex. settle_email_id_now is the reading hook that uses the
 * current time.
 */
#include "ghl/services/conversations/email.hpp"

namespace kz::ghl {

std::string made_up_email_id(std::chrono::system_clock::time_point now) { return "missing-id-" + epoch_nanos_hex(now); }

GhlEmailMessage settle_email_id(GhlEmailMessageRaw&& r, std::chrono::system_clock::time_point now) {
  GhlEmailMessage e;
  static_cast<GhlEmailFields&>(e) = std::move(static_cast<GhlEmailFields&>(r));
  e.id = r.id ? std::move(*r.id) : made_up_email_id(now);
  return e;
}

GhlEmailMessage settle_email_id_now(GhlEmailMessageRaw&& raw) {
  return settle_email_id(std::move(raw), std::chrono::system_clock::now());
}

}  // namespace kz::ghl
