#pragma once
// CRM conversations: the record the inbox lists, the search and update
// answers that carry it, the update request and the delete answer.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ghl/services/contacts/meta.hpp"
#include "ghl/services/conversations/record_codecs.hpp"
#include "json/json.hpp"

namespace kz::ghl {

// Read leniently: the CRM sends dates as text or numbers, counts as text and
// flags as 0/1; the front end always gets one fixed shape (dates in ms).
struct GhlConversation {
  std::string id;
  std::optional<std::string> location_id;
  std::optional<std::string> contact_id;
  std::optional<std::string> type;
  std::optional<std::int64_t> unread_count;
  std::optional<std::string> last_message_body;
  std::optional<std::string> last_message_type;
  std::optional<std::int64_t> last_message_date;
  std::optional<std::string> last_message_direction;
  std::optional<std::string> last_outbound_message_action;
  std::optional<bool> starred;
  std::optional<bool> inbox;
  std::optional<std::string> assigned_to;
  std::optional<std::string> user_id;
  std::optional<std::string> full_name;
  std::optional<std::string> contact_name;
  std::optional<std::string> phone;
  std::optional<std::string> email;
  std::optional<std::int64_t> date_updated;
  std::optional<std::int64_t> date_added;
  std::optional<std::vector<std::string>> followers;
  std::optional<std::vector<std::string>> mentions;
  std::optional<bool> is_last_message_internal_comment;
  bool operator==(const GhlConversation&) const = default;
};

constexpr auto describe(json::tag<GhlConversation>) {
  using C = GhlConversation;
  using Text = Lenient<TextForm>;
  using I64 = Lenient<IntegerForm>;
  using Time = Lenient<TimestampForm>;
  using Flag = Lenient<FlagForm>;
  using List = Lenient<TextListForm>;
  return json::record<C>(
      "GhlConversation", json::field("id", &C::id, TextOnly{}), json::field("locationId", &C::location_id, Text{}),
      json::field("contactId", &C::contact_id, Text{}), json::field("type", &C::type, Text{}),
      json::field("unreadCount", &C::unread_count, I64{}),
      json::field("lastMessageBody", &C::last_message_body, Text{}),
      json::field("lastMessageType", &C::last_message_type, Text{}),
      // An integer or integer text only; a date text leaves it empty.
      json::field("lastMessageDate", &C::last_message_date, I64{}),
      json::field("lastMessageDirection", &C::last_message_direction, Text{}),
      json::field("lastOutboundMessageAction", &C::last_outbound_message_action, Text{}),
      json::field("starred", &C::starred, Flag{}), json::field("inbox", &C::inbox, Flag{}),
      json::field("assignedTo", &C::assigned_to, Text{}), json::field("userId", &C::user_id, Text{}),
      json::field("fullName", &C::full_name, Text{}), json::field("contactName", &C::contact_name, Text{}),
      json::field("phone", &C::phone, Text{}), json::field("email", &C::email, Text{}),
      json::field("dateUpdated", &C::date_updated, Time{}), json::field("dateAdded", &C::date_added, Time{}),
      json::field("followers", &C::followers, List{}), json::field("mentions", &C::mentions, List{}),
      json::field("isLastMessageInternalComment", &C::is_last_message_internal_comment, Flag{}));
}

}  // namespace kz::ghl

template <>
struct kz::json::Codec<kz::ghl::GhlConversation> : kz::ghl::LenientRecord<kz::ghl::GhlConversation> {};

namespace kz::ghl {

// The answer of the conversation search.
struct GhlConversationsResponse {
  std::deque<GhlConversation> conversations;
  std::optional<GhlMeta> meta;
  std::optional<std::int64_t> total;
  bool operator==(const GhlConversationsResponse&) const = default;
};

constexpr auto describe(json::tag<GhlConversationsResponse>) {
  using R = GhlConversationsResponse;
  return json::record<R>("GhlConversationsResponse",
                         json::field("conversations", &R::conversations, DequeOf<GhlConversation>{}),
                         json::field("meta", &R::meta), json::field("total", &R::total));
}

// The answer of a conversation update. The CRM has made the change by then,
// so a conversation without an id reads as none rather than as a failure.
struct GhlConversationResponse {
  std::optional<GhlConversation> conversation;
  std::optional<std::string> id;
  bool operator==(const GhlConversationResponse&) const = default;
};

constexpr auto describe(json::tag<GhlConversationResponse>) {
  using R = GhlConversationResponse;
  return json::record<R>("GhlConversationResponse",
                         json::field("conversation", &R::conversation, LenientOrAbsent<GhlConversation>{}),
                         json::field("id", &R::id));
}

// A partial update; only the present fields go into the body.
struct GhlUpdateConversationRequest {
  std::optional<std::string> location_id;
  std::optional<std::string> contact_id;
  std::optional<std::string> user_id;
  std::optional<std::string> assigned_to;
  std::optional<bool> starred;
  std::optional<std::int64_t> unread_count;
  bool operator==(const GhlUpdateConversationRequest&) const = default;
};

constexpr auto describe(json::tag<GhlUpdateConversationRequest>) {
  using R = GhlUpdateConversationRequest;
  return json::record<R>("GhlUpdateConversationRequest", json::field("locationId", &R::location_id),
                         json::field("contactId", &R::contact_id), json::field("userId", &R::user_id),
                         json::field("assignedTo", &R::assigned_to), json::field("starred", &R::starred),
                         json::field("unreadCount", &R::unread_count));
}

// The delete answer as the CRM sends it: it has been seen with the flag
// spelt both "succeeded" and "succeded".
struct GhlDeleteConversationRaw {
  std::optional<bool> succeeded;
  std::optional<bool> succeded;
  std::optional<bool> success;
};

constexpr auto describe(json::tag<GhlDeleteConversationRaw>) {
  using R = GhlDeleteConversationRaw;
  return json::record<R>("Raw", json::field("succeeded", &R::succeeded), json::field("succeded", &R::succeded),
                         json::field("success", &R::success));
}

struct GhlDeleteConversationResponse {
  std::optional<bool> succeeded;
  std::optional<bool> success;
  bool operator==(const GhlDeleteConversationResponse&) const = default;
};

constexpr auto describe(json::tag<GhlDeleteConversationResponse>) {
  using R = GhlDeleteConversationResponse;
  return json::record<R>("GhlDeleteConversationResponse", json::field("succeeded", &R::succeeded),
                         json::field("success", &R::success));
}

inline GhlDeleteConversationResponse merge_delete_answer(GhlDeleteConversationRaw&& raw) {
  return {raw.succeeded ? raw.succeeded : raw.succeded, raw.success};
}

}  // namespace kz::ghl

template <>
struct kz::json::Codec<kz::ghl::GhlDeleteConversationResponse>
    : kz::ghl::ReadThrough<kz::ghl::GhlDeleteConversationResponse, kz::ghl::GhlDeleteConversationRaw,
                           &kz::ghl::merge_delete_answer> {};
