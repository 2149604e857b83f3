// Decoding a 5 MB conversation-search answer into records: our reader (as
// the search command reads it, every message exact), beside simdjson
// On-Demand and nlohmann::json (DOM, then copy) filling the same structs
// from the same bytes; then a 2 MB thread page of e-mails, calls and texts,
// ours as the messages command reads it beside simdjson On-Demand. Figures
// drift on shared machines: compare within a run.
#include <simdjson.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ghl/services/conversations/conversation.hpp"
#include "ghl/services/conversations/message.hpp"
#include "json/json.hpp"
#include "json/lenient.hpp"

using kz::ghl::GhlConversation;
using kz::ghl::GhlConversationsResponse;
using kz::ghl::GhlMessage;
using kz::ghl::GhlMessagesResponse;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a conversation search answer of at least target bytes. Ids are zero-padded to fixed
// widths, so records keep nearly one size; starred is true when i is a multiple of 3, and both
// timestamps are a fixed millisecond base plus i.
std::string make_answer(std::size_t target_bytes) {
  std::string s = "{\"conversations\":[";
  for (int i = 0; s.size() < target_bytes; ++i) {
    if (i) s += ',';
    char buf[1024];
    // Each record is formatted into a 1 KB buffer, with the quotes in lastMessageBody escaped for
    // JSON and profilePhoto set to null, a member neither rival reader fills.
    std::snprintf(buf, sizeof buf,
                  "{\"id\":\"conv%08d\",\"locationId\":\"loc%03d\",\"contactId\":\"c%07d\",\"type\":\"TYPE_PHONE\","
                  "\"unreadCount\":%d,\"lastMessageBody\":\"Hello there, this is message number %d about the "
                  "quote \\\"Q-%d\\\" we discussed\",\"lastMessageType\":\"TYPE_SMS\",\"lastMessageDate\":%lld,"
                  "\"lastMessageDirection\":\"inbound\",\"lastOutboundMessageAction\":\"manual\",\"starred\":%s,"
                  "\"inbox\":true,\"assignedTo\":\"user%02d\",\"userId\":\"user%02d\",\"fullName\":\"Person %d\","
                  "\"contactName\":\"Person %d\",\"phone\":\"+1555%07d\",\"email\":\"person%d@example.com\","
                  "\"dateUpdated\":\"2024-01-15T10:30:%02d.500Z\",\"dateAdded\":%lld,\"followers\":[\"user01\","
                  "\"user02\"],\"mentions\":[],\"isLastMessageInternalComment\":false,\"tags\":[\"vip\"],"
                  "\"profilePhoto\":null}",
                  i, i % 20, i, i % 7, i, i, 1705314600000LL + i, i % 3 ? "false" : "true", i % 10, i % 10, i, i, i, i,
                  i % 60, 1705000000000LL + i);
    s += buf;
  }
  // The counts compared below come from the conversations array only, not from these fixed totals.
  s += "],\"meta\":{\"total\":99999,\"currentPage\":1,\"nextPage\":\"2\",\"startAfterId\":\"x\",\"startAfter\":5},"
       "\"total\":99999}";
  return s;
}

// A thread page as the CRM nests it: every fourth message an e-mail with its
// block of ids, every fourth a call with its figures as texts, the rest texts.
std::string make_thread(std::size_t target_bytes) {
  // The page members lastMessageId and nextPage come before the array, which is the order the
  // On-Demand reader below meets them in.
  std::string s = "{\"messages\":{\"lastMessageId\":\"msg00000000\",\"nextPage\":true,\"messages\":[";
  for (int i = 0; s.size() < target_bytes; ++i) {
    if (i) s += ',';
    char meta[512];
    const char* kind = "TYPE_SMS";
    // Type numbers match the labels: 3 for TYPE_EMAIL, 1 for TYPE_CALL and 2 for TYPE_SMS. When i
    // % 4 is 2 or 3 the message is a text, and its meta is an empty object.
    int type = 2;
    if (i % 4 == 0) {
      kind = "TYPE_EMAIL";
      type = 3;
      std::snprintf(meta, sizeof meta,
                    "{\"email\":{\"messageIds\":[\"em%08d\"],\"subject\":\"Re: order %d\",\"from\":"
                    "\"shop@example.com\",\"to\":[\"person%d@example.com\"],\"direction\":\"outbound\"}}",
                    i, i, i);
    } else if (i % 4 == 1) {
      kind = "TYPE_CALL";
      type = 1;
      // callDuration is written as text from 30 to 119, so it reaches the reader as a string
      // rather than a number.
      std::snprintf(meta, sizeof meta, "{\"callDuration\":\"%d\",\"callStatus\":\"completed\"}", 30 + i % 90);
    } else {
      std::snprintf(meta, sizeof meta, "{}");
    }
    char buf[1536];
    std::snprintf(buf, sizeof buf,
                  "{\"id\":\"msg%08d\",\"conversationId\":\"conv00000001\",\"type\":%d,\"body\":\"Thanks for "
                  "reaching out! We will get back to you shortly about order %d (\\\"caf\u00e9\\\" menu).\","
                  "\"direction\":\"%s\",\"status\":\"delivered\",\"dateAdded\":\"2024-01-15T10:30:%02d.000Z\","
                  "\"userId\":\"user%02d\",\"attachments\":[\"https://files.example.com/a%d.png\"],"
                  "\"messageType\":\"%s\",\"source\":\"app\",\"contentType\":\"text/plain\",\"meta\":%s,"
                  "\"locationId\":\"loc001\",\"contactId\":\"c0000001\"}",
                  i, type, i, i % 2 ? "inbound" : "outbound", i % 60, i % 10, i, kind, meta);
    s += buf;
  }
  s += "]}}";
  return s;
}

// Returns the fastest of the runs, the one least disturbed by other load. checksum keeps the last
// run's record count, which main compares across readers so a reader that drops records does not
// pass unnoticed.
double best_of(int runs, const std::function<std::size_t()>& f, std::size_t& checksum) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    checksum = f();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  return best;
}

// Returns the text of a string value and nullopt for anything else, such as null, so optional
// members are filled without failing.
std::optional<std::string> text_of(simdjson::ondemand::value v) {
  std::string_view s;
  if (v.get_string().get(s) == simdjson::SUCCESS) return std::string(s);
  return std::nullopt;
}

// Takes each array element as a string; a non-string element makes the conversion report a
// simdjson error instead of being skipped.
std::vector<std::string> list_of(simdjson::ondemand::value v) {
  std::vector<std::string> out;
  for (auto e : v.get_array()) out.emplace_back(std::string_view(e.get_string()));
  return out;
}

}  // namespace

int main() {
  // The target is 5 MiB, so the mb figures below are binary megabytes.
  const std::string body = make_answer(5 * 1024 * 1024);
  const double mb = static_cast<double>(body.size()) / (1024 * 1024);
  constexpr int kRuns = 7;

  std::size_t ours_n = 0, simd_n = 0, nl_n = 0;
  // Our reader runs as the search command reads the answer; the lambda aborts on a failed decode,
  // so no timed run measures an error path.
  double ours = best_of(
      kRuns,
      [&] {
        auto r = kz::json::decode<GhlConversationsResponse>(body);
        if (!r) std::abort();
        return r->conversations.size();
      },
      ours_n);

  // One parser serves every run and the thread page later. padded_string copies the body once,
  // outside the timing, adding the padding that simdjson reads past the end.
  simdjson::ondemand::parser parser;
  simdjson::padded_string padded(body);
  double simd = best_of(
      kRuns,
      [&] {
        GhlConversationsResponse out;
        auto doc = parser.iterate(padded);
        // On-Demand reads the document forward only, so each member is matched by key as it
        // passes. Top-level members other than conversations, and object members with no branch
        // here, are skipped unread.
        for (auto field : doc.get_object()) {
          std::string_view key = field.unescaped_key();
          if (key != "conversations") continue;
          for (auto item : field.value().get_array()) {
            GhlConversation& c = out.conversations.emplace_back();
            for (auto f : item.get_object()) {
              std::string_view k = f.unescaped_key();
              simdjson::ondemand::value v = f.value();
              // id goes through the value's conversion directly, so a non-string id fails the run,
              // while the other strings go through text_of and become nullopt.
              if (k == "id") c.id = std::string(std::string_view(v.get_string()));
              else if (k == "locationId") c.location_id = text_of(v);
              else if (k == "contactId") c.contact_id = text_of(v);
              else if (k == "type") c.type = text_of(v);
              else if (k == "unreadCount") c.unread_count = int64_t(v.get_int64());
              else if (k == "lastMessageBody") c.last_message_body = text_of(v);
              else if (k == "lastMessageType") c.last_message_type = text_of(v);
              else if (k == "lastMessageDate") c.last_message_date = int64_t(v.get_int64());
              else if (k == "lastMessageDirection") c.last_message_direction = text_of(v);
              else if (k == "lastOutboundMessageAction") c.last_outbound_message_action = text_of(v);
              else if (k == "starred") c.starred = bool(v.get_bool());
              else if (k == "inbox") c.inbox = bool(v.get_bool());
              else if (k == "assignedTo") c.assigned_to = text_of(v);
              else if (k == "userId") c.user_id = text_of(v);
              else if (k == "fullName") c.full_name = text_of(v);
              else if (k == "contactName") c.contact_name = text_of(v);
              else if (k == "phone") c.phone = text_of(v);
              else if (k == "email") c.email = text_of(v);
              else if (k == "dateUpdated")
                c.date_updated = kz::json::lenient_timestamp_ms(kz::json::Value(std::string_view(v.get_string())));
              else if (k == "dateAdded") c.date_added = int64_t(v.get_int64());
              else if (k == "followers") c.followers = list_of(v);
              else if (k == "mentions") c.mentions = list_of(v);
              else if (k == "isLastMessageInternalComment") c.is_last_message_internal_comment = bool(v.get_bool());
            }
          }
        }
        return out.conversations.size();
      },
      simd_n);

  // nlohmann parses the whole body into a tree first and only then copies into records, so both
  // the DOM build and the copy are timed.
  double nl = best_of(
      kRuns,
      [&] {
        GhlConversationsResponse out;
        auto doc = nlohmann::json::parse(body);
        // Absent or non-string members give nullopt. Members read through at() are required, and
        // at() throws when one is missing.
        auto opt_text = [](const nlohmann::json& o, const char* k) -> std::optional<std::string> {
          auto it = o.find(k);
          if (it == o.end() || !it->is_string()) return std::nullopt;
          return it->get<std::string>();
        };
        for (const auto& item : doc.at("conversations")) {
          GhlConversation& c = out.conversations.emplace_back();
          // get<int64_t>, get<bool> and get<std::string> throw on a value of another type, so this
          // fill accepts only the exact types the generated answer carries.
          c.id = item.at("id").get<std::string>();
          c.location_id = opt_text(item, "locationId");
          c.contact_id = opt_text(item, "contactId");
          c.type = opt_text(item, "type");
          c.unread_count = item.at("unreadCount").get<int64_t>();
          c.last_message_body = opt_text(item, "lastMessageBody");
          c.last_message_type = opt_text(item, "lastMessageType");
          c.last_message_date = item.at("lastMessageDate").get<int64_t>();
          c.last_message_direction = opt_text(item, "lastMessageDirection");
          c.last_outbound_message_action = opt_text(item, "lastOutboundMessageAction");
          c.starred = item.at("starred").get<bool>();
          c.inbox = item.at("inbox").get<bool>();
          c.assigned_to = opt_text(item, "assignedTo");
          c.user_id = opt_text(item, "userId");
          c.full_name = opt_text(item, "fullName");
          c.contact_name = opt_text(item, "contactName");
          c.phone = opt_text(item, "phone");
          c.email = opt_text(item, "email");
          c.date_updated = kz::json::lenient_timestamp_ms(kz::json::Value(item.at("dateUpdated").get<std::string>()));
          c.date_added = item.at("dateAdded").get<int64_t>();
          c.followers = item.at("followers").get<std::vector<std::string>>();
          c.mentions = item.at("mentions").get<std::vector<std::string>>();
          c.is_last_message_internal_comment = item.at("isLastMessageInternalComment").get<bool>();
        }
        return out.conversations.size();
      },
      nl_n);

  // All three readers must report the same count before any speed is printed; a mismatch exits
  // with 1.
  if (ours_n != simd_n || ours_n != nl_n) {
    std::fprintf(stderr, "readers disagree: %zu %zu %zu\n", ours_n, simd_n, nl_n);
    return 1;
  }
  std::printf("5 MB conversation search answer (%.2f MB, %zu conversations), best of %d runs:\n", mb, ours_n, kRuns);
  std::printf("  ours (lenient conversation reader, exact messages): %7.1f MB/s\n", mb / ours);
  // Ratios are of best times: ours / simd above 1 means ours took longer, and the simd > 0 test
  // keeps a zero time from being a divisor.
  std::printf("  simdjson On-Demand into the same structs:          %7.1f MB/s  (ours is %.2fx slower)\n", mb / simd,
              simd > 0 ? ours / simd : 0);
  std::printf("  nlohmann::json DOM, then copy:                     %7.1f MB/s  (ours is %.2fx faster)\n", mb / nl,
              nl / ours);

  // The thread page is smaller, so each reader gets three times the runs, 21.
  const std::string thread = make_thread(2 * 1024 * 1024);
  const double thread_mb = static_cast<double>(thread.size()) / (1024 * 1024);
  std::size_t ours_m = 0, simd_m = 0;
  double ours_thread = best_of(
      kRuns * 3,
      [&] {
        auto r = kz::json::decode<GhlMessagesResponse>(thread);
        if (!r) std::abort();
        return r->messages.messages.size();
      },
      ours_m);

  simdjson::padded_string padded_thread(thread);
  double simd_thread = best_of(
      kRuns * 3,
      [&] {
        GhlMessagesResponse out;
        auto doc = parser.iterate(padded_thread);
        // Goes straight to the messages object; other top-level members are never visited.
        simdjson::ondemand::object page = doc.get_object()["messages"].get_object();
        for (auto field : page) {
          std::string_view key = field.unescaped_key();
          // nextPage is read as a boolean, and the loop moves on past any member other than the
          // three named.
          if (key == "lastMessageId") out.messages.last_message_id = text_of(field.value());
          else if (key == "nextPage") out.messages.next_page = bool(field.value().get_bool());
          else if (key != "messages") continue;
          else
            for (auto item : field.value().get_array()) {
              GhlMessage& m = out.messages.messages.emplace_back();
              for (auto f : item.get_object()) {
                std::string_view k = f.unescaped_key();
                simdjson::ondemand::value v = f.value();
                if (k == "id") m.id = std::string(std::string_view(v.get_string()));
                else if (k == "conversationId") m.conversation_id = text_of(v);
                else if (k == "type") m.type = int64_t(v.get_int64());
                else if (k == "body") m.body = text_of(v);
                else if (k == "direction") m.direction = text_of(v);
                else if (k == "status") m.status = text_of(v);
                else if (k == "dateAdded") m.date_added = text_of(v);
                else if (k == "userId") m.user_id = text_of(v);
                else if (k == "attachments") m.attachments = list_of(v);
                else if (k == "messageType") m.message_type = text_of(v);
                else if (k == "source") m.source = text_of(v);
                else if (k == "contentType") m.content_type = text_of(v);
                else if (k == "locationId") m.location_id = text_of(v);
                else if (k == "contactId") m.contact_id = text_of(v);
                else if (k == "meta") {
                  // meta is engaged for every message that has the member, text messages included,
                  // where it stays empty because their meta is {}.
                  auto& meta = m.meta.emplace();
                  for (auto mf : v.get_object()) {
                    std::string_view mk = mf.unescaped_key();
                    if (mk == "callStatus") meta.call_status = text_of(mf.value());
                    else if (mk == "callDuration") {
                      std::string_view d;
                      // A string duration such as "42" becomes 42 through std::stoll; a non-string
                      // one leaves call_duration unset.
                      if (mf.value().get_string().get(d) == simdjson::SUCCESS)
                        meta.call_duration = std::stoll(std::string(d));
                    } else if (mk == "email") {
                      // The e-mail block is engaged as soon as the email member is found, even if
                      // it holds none of the keys below.
                      auto& e = meta.email.emplace();
                      for (auto ef : mf.value().get_object()) {
                        std::string_view ek = ef.unescaped_key();
                        if (ek == "messageIds") e.message_ids = list_of(ef.value());
                        else if (ek == "subject") e.subject = text_of(ef.value());
                        else if (ek == "from") e.from = text_of(ef.value());
                        else if (ek == "to") e.to = list_of(ef.value());
                        else if (ek == "direction") e.direction = text_of(ef.value());
                      }
                      // The first message id is copied up to the message, for example "em00000004"
                      // for message 4, the first e-mail after message 0.
                      if (e.message_ids && !e.message_ids->empty()) m.email_message_id = e.message_ids->front();
                    }
                  }
                }
              }
            }
        }
        return out.messages.messages.size();
      },
      simd_m);

  // Counts from both thread readers must match before any thread time is printed.
  if (ours_m != simd_m) {
    std::fprintf(stderr, "readers disagree on the thread: %zu %zu\n", ours_m, simd_m);
    return 1;
  }
  std::printf("2 MB thread page (%.2f MB, %zu messages), best of %d runs:\n", thread_mb, ours_m, kRuns * 3);
  // Times print in milliseconds beside MiB per second, with the same slower-ratio as above.
  std::printf("  ours (as the messages command reads it):            %7.2f ms  %7.1f MB/s\n", ours_thread * 1e3,
              thread_mb / ours_thread);
  std::printf("  simdjson On-Demand into the same structs:          %7.2f ms  %7.1f MB/s  (ours is %.2fx slower)\n",
              simd_thread * 1e3, thread_mb / simd_thread, simd_thread > 0 ? ours_thread / simd_thread : 0);
  return 0;
}
