#include "ghl/services/conversations/email.hpp"

namespace kz::ghl {

std::string made_up_email_id(std::chrono::system_clock::time_point now) { return "missing-id-" + epoch_nanos_hex(now); }

GhlEmailMessage settle_email_id(GhlEmailMessageRaw&& r, std::chrono::system_clock::time_point now) {
  GhlEmailMessage e;
  e.id = r.id ? std::move(*r.id) : made_up_email_id(now);
  e.alt_id = std::move(r.alt_id);
  e.thread_id = std::move(r.thread_id);
  e.location_id = std::move(r.location_id);
  e.contact_id = std::move(r.contact_id);
  e.conversation_id = std::move(r.conversation_id);
  e.date_added = std::move(r.date_added);
  e.subject = std::move(r.subject);
  e.body = std::move(r.body);
  e.direction = std::move(r.direction);
  e.status = std::move(r.status);
  e.content_type = std::move(r.content_type);
  e.attachments = std::move(r.attachments);
  e.provider = std::move(r.provider);
  e.from = std::move(r.from);
  e.to = std::move(r.to);
  e.cc = std::move(r.cc);
  e.bcc = std::move(r.bcc);
  e.reply_to_message_id = std::move(r.reply_to_message_id);
  e.source = std::move(r.source);
  e.conversation_provider_id = std::move(r.conversation_provider_id);
  return e;
}

GhlEmailMessage settle_email_id_now(GhlEmailMessageRaw&& raw) {
  return settle_email_id(std::move(raw), std::chrono::system_clock::now());
}

}  // namespace kz::ghl
