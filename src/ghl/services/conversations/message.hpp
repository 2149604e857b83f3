#pragma once
// CRM messages: the message with its call and e-mail details, the thread
// page, the send answer and the send request.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ghl/services/conversations/record_codecs.hpp"
#include "json/json.hpp"

namespace kz::ghl {

using TextList = std::vector<std::string>;

struct GhlMessageEmailMeta {
  std::optional<TextList> message_ids;
  std::optional<std::string> subject;
  std::optional<std::string> from;
  std::optional<TextList> to;
  std::optional<TextList> cc;
  std::optional<TextList> bcc;
  std::optional<std::string> direction;
  bool operator==(const GhlMessageEmailMeta&) const = default;
};

constexpr auto describe(json::tag<GhlMessageEmailMeta>) {
  using M = GhlMessageEmailMeta;
  return json::record<M>("GhlMessageEmailMeta", json::field("messageIds", &M::message_ids),
                         json::field("subject", &M::subject), json::field("from", &M::from), json::field("to", &M::to),
                         json::field("cc", &M::cc), json::field("bcc", &M::bcc),
                         json::field("direction", &M::direction));
}

// The CRM's free-form details of a message. Read leniently: an e-mail block
// that does not read is dropped, and call figures arrive as numbers or text.
struct GhlMessageMeta {
  std::optional<GhlMessageEmailMeta> email;
  std::optional<std::int64_t> call_duration;
  std::optional<std::string> call_status;
  // Not written: the first id of the e-mail block, which the message takes
  // when it carries no e-mail id of its own.
  std::optional<std::string> first_email_message_id;
  bool operator==(const GhlMessageMeta&) const = default;
};

// The first of the e-mail block's messageIds, or of its email.messageIds as
// the CRM's documented example nests it; an empty text counts as none.
std::optional<std::string> first_email_message_id(const json::Value& email);

// The e-mail block is read from its parsed value, which also gives the first
// e-mail id, kept even when the block itself does not read.
struct EmailBlock : StrictOrAbsent {
  template <class Src>
  static bool read_at(Src& src, std::optional<GhlMessageEmailMeta>& out, GhlMessageMeta& meta) {
    json::Value block = src.take_value();
    meta.first_email_message_id = first_email_message_id(block);
    read_from(block, out);
    return true;
  }
};

constexpr auto describe(json::tag<GhlMessageMeta>) {
  using M = GhlMessageMeta;
  return json::record<M>("GhlMessageMeta", json::field("email", &M::email, EmailBlock{}),
                         json::field("callDuration", &M::call_duration, Lenient<IntegerForm>{}),
                         json::field("callStatus", &M::call_status, Lenient<TextForm>{}));
}

}  // namespace kz::ghl

// A meta object is read as one value: a key given twice keeps its later
// value, and text skipped inside it is still checked for UTF-8.
template <>
struct kz::json::Codec<kz::ghl::GhlMessageMeta> {
  template <class Src>
  static void read(Src& src, kz::ghl::GhlMessageMeta& out) {
    bool checked = src.check_skipped_text(src.peek() == Kind::Object);
    kz::ghl::LenientRecord<kz::ghl::GhlMessageMeta>::read(src, out);
    src.check_skipped_text(checked);
  }
  static void write(Writer& w, const kz::ghl::GhlMessageMeta& v) { write_record(w, v); }
};

namespace kz::ghl {

// Read strictly by kind; dates stay the CRM's texts.
struct GhlMessage {
  std::string id;
  std::optional<std::string> conversation_id;
  std::optional<std::int64_t> type;
  std::optional<std::string> body;
  std::optional<std::string> direction;
  std::optional<std::string> status;
  std::optional<std::string> date_added;
  std::optional<std::string> date_updated;
  std::optional<std::string> user_id;
  std::optional<TextList> attachments;
  std::optional<std::string> message_type;
  std::optional<std::string> source;
  std::optional<std::string> content_type;
  std::optional<GhlMessageMeta> meta;
  std::optional<std::string> subject;
  std::optional<std::string> html;
  std::optional<std::string> email_message_id;
  std::optional<std::string> from;
  std::optional<std::string> to;
  std::optional<std::string> location_id;
  std::optional<std::string> contact_id;
  bool operator==(const GhlMessage&) const = default;
};

constexpr auto describe(json::tag<GhlMessage>) {
  using M = GhlMessage;
  return json::record<M>(
      "GhlMessage", json::field("id", &M::id), json::field("conversationId", &M::conversation_id),
      json::field("type", &M::type), json::field("body", &M::body), json::field("direction", &M::direction),
      json::field("status", &M::status), json::field("dateAdded", &M::date_added),
      json::field("dateUpdated", &M::date_updated), json::field("userId", &M::user_id),
      json::field("attachments", &M::attachments), json::field("messageType", &M::message_type),
      json::field("source", &M::source), json::field("contentType", &M::content_type), json::field("meta", &M::meta),
      json::field("subject", &M::subject), json::field("html", &M::html),
      json::field("emailMessageId", &M::email_message_id), json::field("from", &M::from), json::field("to", &M::to),
      json::field("locationId", &M::location_id), json::field("contactId", &M::contact_id));
}

}  // namespace kz::ghl

// A message without an e-mail id of its own takes the first id of its meta's
// e-mail block, which is what opens the full e-mail and threads a reply.
template <>
struct kz::json::Codec<kz::ghl::GhlMessage> {
  template <class Src>
  static void read(Src& src, kz::ghl::GhlMessage& out) {
    read_record(src, out);
    if (!out.email_message_id && out.meta) out.email_message_id = out.meta->first_email_message_id;
  }
  static void write(Writer& w, const kz::ghl::GhlMessage& v) { write_record(w, v); }
};

namespace kz::ghl {

// One page of a conversation's messages, in the CRM's order.
struct GhlMessagesPage {
  std::optional<std::string> last_message_id;
  std::optional<bool> next_page;
  std::deque<GhlMessage> messages;
  bool operator==(const GhlMessagesPage&) const = default;
};

constexpr auto describe(json::tag<GhlMessagesPage>) {
  using P = GhlMessagesPage;
  return json::record<P>("GhlMessagesPage", json::field("lastMessageId", &P::last_message_id),
                         json::field("nextPage", &P::next_page),
                         json::field("messages", &P::messages, DequeOf<GhlMessage>{}));
}

struct GhlMessagesResponse {
  GhlMessagesPage messages;
  bool operator==(const GhlMessagesResponse&) const = default;
};

constexpr auto describe(json::tag<GhlMessagesResponse>) {
  return json::record<GhlMessagesResponse>("GhlMessagesResponse",
                                           json::field("messages", &GhlMessagesResponse::messages));
}

}  // namespace kz::ghl

// The thread answer: the page nested under "messages", as the CRM sends it,
// or the page itself, as the CRM documents it. Which one is told by the value
// of the top-level "messages": an array of messages (empty, or starting with
// a message object or array) makes the whole answer the page; anything else
// is the nested page, read as before (its own array form included). The
// page's other two keys at the top level are judged once that is known, and
// only for the flat page; beside a nested page they are skipped as before.
template <>
struct kz::json::Codec<kz::ghl::GhlMessagesResponse> {
  template <class Src>
  static void read(Src& src, kz::ghl::GhlMessagesResponse& out) {
    using kz::ghl::GhlMessage;
    if (src.peek() != Kind::Object) {
      read_record(src, out);
      return;
    }
    src.enter_object();
    bool seen = false, flat = false;
    Held last, next;
    std::string_view key;
    while (src.next_key(key)) {
      if (key == "messages") {
        if (seen) src.fail(duplicate_field_text("messages"));
        seen = true;
        if (src.peek() == Kind::Array && lists_messages(src.peek_first_element())) {
          flat = true;
          kz::ghl::DequeOf<GhlMessage>::read(src, out.messages.messages);
        } else {
          Codec<kz::ghl::GhlMessagesPage>::read(src, out.messages);
        }
      } else if (key == "lastMessageId") {
        last.hold(src.take_value());
      } else if (key == "nextPage") {
        next.hold(src.take_value());
      } else {
        src.skip();
      }
    }
    if (!seen) src.fail(missing_field_text("messages"));
    if (!flat) return;
    last.read_into(src, "lastMessageId", out.messages.last_message_id);
    next.read_into(src, "nextPage", out.messages.next_page);
  }
  static void write(Writer& w, const kz::ghl::GhlMessagesResponse& v) { write_record(w, v); }

 private:
  static bool lists_messages(std::optional<Kind> first) {
    return !first || *first == Kind::Object || *first == Kind::Array;
  }
  // A top-level value kept until the answer's form is known.
  struct Held {
    std::optional<Value> value;
    int times = 0;
    void hold(Value v) {
      value = std::move(v);
      ++times;
    }
    template <class Src, class M>
    void read_into(Src& src, std::string_view key, M& out) const {
      if (times > 1) src.fail(duplicate_field_text(key));
      if (!value) return;
      try {
        ValueSource held(*value);
        Codec<M>::read(held, out);
      } catch (ReadError& e) {
        src.fail(e.message);
      }
    }
  };
};

namespace kz::ghl {

// The answer of a send.
struct GhlMessageResponse {
  std::optional<GhlMessage> message;
  std::optional<std::string> message_id;
  bool operator==(const GhlMessageResponse&) const = default;
};

constexpr auto describe(json::tag<GhlMessageResponse>) {
  using R = GhlMessageResponse;
  return json::record<R>("GhlMessageResponse", json::field("message", &R::message),
                         json::field("messageId", &R::message_id));
}

// An outgoing message, passed from the front end to the CRM unchanged.
struct GhlSendMessageRequest {
  std::optional<std::string> type;
  std::optional<std::string> message;
  std::optional<std::string> contact_id;
  std::optional<std::string> conversation_id;
  std::optional<std::string> subject;
  std::optional<std::string> html;
  std::optional<std::string> email_to;
  std::optional<std::string> email_from;
  std::optional<TextList> email_cc;
  std::optional<TextList> email_bcc;
  std::optional<TextList> attachments;
  std::optional<std::int64_t> scheduled_timestamp;
  std::optional<std::string> user_id;
  std::optional<std::string> appointment_id;
  std::optional<std::string> thread_id;
  std::optional<std::string> reply_message_id;
  std::optional<std::string> from_number;
  std::optional<std::string> to_number;
  bool operator==(const GhlSendMessageRequest&) const = default;
};

constexpr auto describe(json::tag<GhlSendMessageRequest>) {
  using R = GhlSendMessageRequest;
  return json::record<R>("GhlSendMessageRequest", json::field("type", &R::type), json::field("message", &R::message),
                         json::field("contactId", &R::contact_id), json::field("conversationId", &R::conversation_id),
                         json::field("subject", &R::subject), json::field("html", &R::html),
                         json::field("emailTo", &R::email_to), json::field("emailFrom", &R::email_from),
                         json::field("emailCc", &R::email_cc), json::field("emailBcc", &R::email_bcc),
                         json::field("attachments", &R::attachments),
                         json::field("scheduledTimestamp", &R::scheduled_timestamp), json::field("userId", &R::user_id),
                         json::field("appointmentId", &R::appointment_id), json::field("threadId", &R::thread_id),
                         json::field("replyMessageId", &R::reply_message_id),
                         json::field("fromNumber", &R::from_number), json::field("toNumber", &R::to_number));
}

}  // namespace kz::ghl
