#pragma once
// The full e-mail record. The CRM sometimes answers without an id; the
// front end keys e-mails by id, so one is made up from the clock.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ghl/services/conversations/clock_hex.hpp"
#include "ghl/services/conversations/record_codecs.hpp"
#include "json/json.hpp"

namespace kz::ghl {

// Every field of an e-mail but its id, which the reading stage may lack.
struct GhlEmailFields {
  std::optional<std::string> alt_id;
  std::optional<std::string> thread_id;
  std::optional<std::string> location_id;
  std::optional<std::string> contact_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> date_added;
  std::optional<std::string> subject;
  std::optional<std::string> body;
  std::optional<std::string> direction;
  std::optional<std::string> status;
  std::optional<std::string> content_type;
  std::optional<std::vector<std::string>> attachments;
  std::optional<std::string> provider;
  std::optional<std::string> from;
  std::optional<std::vector<std::string>> to;
  std::optional<std::vector<std::string>> cc;
  std::optional<std::vector<std::string>> bcc;
  std::optional<std::string> reply_to_message_id;
  std::optional<std::string> source;
  std::optional<std::string> conversation_provider_id;
  bool operator==(const GhlEmailFields&) const = default;
};

// The e-mail as read, before the id is settled.
struct GhlEmailMessageRaw : GhlEmailFields {
  std::optional<std::string> id;
};

struct GhlEmailMessage : GhlEmailFields {
  std::string id;
  bool operator==(const GhlEmailMessage&) const = default;
};

// The 21 keys, shared by the reading stage and the record.
template <class E>
constexpr auto email_record(std::string_view name) {
  return json::record<E>(
      name, json::field("id", &E::id), json::field("altId", &E::alt_id), json::field("threadId", &E::thread_id),
      json::field("locationId", &E::location_id), json::field("contactId", &E::contact_id),
      json::field("conversationId", &E::conversation_id), json::field("dateAdded", &E::date_added),
      json::field("subject", &E::subject), json::field("body", &E::body), json::field("direction", &E::direction),
      json::field("status", &E::status), json::field("contentType", &E::content_type),
      json::field("attachments", &E::attachments), json::field("provider", &E::provider), json::field("from", &E::from),
      json::field("to", &E::to), json::field("cc", &E::cc), json::field("bcc", &E::bcc),
      json::field("replyToMessageId", &E::reply_to_message_id), json::field("source", &E::source),
      json::field("conversationProviderId", &E::conversation_provider_id));
}

constexpr auto describe(json::tag<GhlEmailMessageRaw>) { return email_record<GhlEmailMessageRaw>("Raw"); }
constexpr auto describe(json::tag<GhlEmailMessage>) { return email_record<GhlEmailMessage>("GhlEmailMessage"); }

// "missing-id-" and the clock in hex.
std::string made_up_email_id(std::chrono::system_clock::time_point now);

GhlEmailMessage settle_email_id(GhlEmailMessageRaw&& raw, std::chrono::system_clock::time_point now);
GhlEmailMessage settle_email_id_now(GhlEmailMessageRaw&& raw);

}  // namespace kz::ghl

template <>
struct kz::json::Codec<kz::ghl::GhlEmailMessage>
    : kz::ghl::ReadThrough<kz::ghl::GhlEmailMessage, kz::ghl::GhlEmailMessageRaw, &kz::ghl::settle_email_id_now> {};
