// Reading and re-writing large CRM answers: a conversation search answer of
// about 5 MB and a thread page of about 2 MB. Prints MB/s and the peak heap
// held beyond the body, as a multiple of the body's size.
#include <chrono>
#include <cstdio>
#include <string>

#include "alloc_meter.hpp"
#include "ghl/services/command.hpp"
#include "ghl/services/conversations/conversation.hpp"
#include "ghl/services/conversations/message.hpp"

using namespace kz;
using Clock = std::chrono::steady_clock;

namespace {

// Builds a conversation search answer of at least target bytes. unreadCount arrives as quoted
// text, starred alternates between the number 1 and false, and isLastMessageInternalComment is 0,
// so counts and flags reach the reader in more than one JSON type; meta.total stays 100000
// whatever the count.
std::string search_answer(std::size_t target) {
  std::string s = R"({"conversations":[)";
  for (int i = 0; s.size() < target; ++i) {
    if (i) s += ',';
    std::string n = std::to_string(i);
    s += R"({"id":"conv)" + n + R"(","locationId":"loc1","contactId":"contact)" + n +
         R"(","type":"TYPE_PHONE","unreadCount":")" + std::to_string(i % 7) +
         R"(","lastMessageBody":"Hello there, this is message number )" + n +
         R"( of the inbox \u00e9 \"quoted\"","lastMessageType":"TYPE_SMS","lastMessageDate":1705314600500,)"
         R"("lastMessageDirection":"inbound","starred":)" +
         (i % 2 ? "1" : "false") +
         R"(,"inbox":true,"assignedTo":"user1","fullName":"Ann Example","contactName":"Ann Example",)"
         R"("phone":"+15550100","email":"ann@example.com","dateUpdated":"2024-01-15T10:30:00.5Z",)"
         R"("dateAdded":1705314600500,"followers":["user1","user2"],"mentions":[],"tags":["x","y"],)"
         R"("isLastMessageInternalComment":0})";
  }
  s += R"(],"meta":{"total":100000,"currentPage":1,"nextPage":"2"},"total":100000})";
  return s;
}

// Builds a thread page whose message type cycles through 0 to 29, each message with call figures
// as text and an e-mail block in its meta.
std::string messages_answer(std::size_t target) {
  std::string s = R"({"messages":{"lastMessageId":"m0","nextPage":true,"messages":[)";
  for (int i = 0; s.size() < target; ++i) {
    if (i) s += ',';
    std::string n = std::to_string(i);
    s += R"({"id":"msg)" + n + R"(","conversationId":"conv1","type":)" + std::to_string(i % 30) +
         R"(,"body":"Thanks for reaching out! We will get back to you shortly about order )" + n +
         R"(.","direction":"outbound","status":"delivered","dateAdded":"2024-01-15T10:30:00.000Z",)"
         R"("userId":"user1","attachments":["https://files.example.com/a.png"],"messageType":"TYPE_SMS",)"
         R"("source":"app","contentType":"text/plain","meta":{"callDuration":"42","callStatus":"completed",)"
         R"("email":{"messageIds":["x"],"subject":"Re: order","from":"a@b.c","to":["d@e.f"]}},)"
         R"("locationId":"loc1","contactId":"contact1"})";
  }
  s += "]}}";
  return s;
}

// The smallest messages the record takes, as many as fit: the answer that
// costs most per byte once read and written back.
std::string minimal_messages_answer(std::size_t target) {
  std::string s = R"({"messages":{"messages":[)";
  // Each element after the first adds 11 bytes, so a 10 MB target holds about 909,000 messages.
  for (int i = 0; s.size() < target; ++i) s += i ? R"(,{"id":"m"})" : R"({"id":"m"})";
  s += "]}}";
  return s;
}

// Each of five rounds decodes the body, writes the result, then replays the command's order on a
// fresh copy. Times keep the fastest round, while the heap figures are the last round's, since
// they are assigned rather than maxed.
template <class T>
void measure(const char* what, std::string body) {
  const double mb = static_cast<double>(body.size()) / 1e6;
  constexpr int kRounds = 5;
  // Starting at 1e9 seconds makes the first round's times replace these values.
  double read_s = 1e9, write_s = 1e9;
  std::size_t read_peak = 0, total_peak = 0, out_size = 0, held = 0, command_peak = 0;
  for (int round = 0; round < kRounds; ++round) {
    bench::PeakMeter meter;
    auto t0 = Clock::now();
    auto r = json::decode<T>(body);
    auto t1 = Clock::now();
    if (!r.ok()) {
      std::printf("%s: %s\n", what, r.error().message.c_str());
      return;
    }
    read_peak = meter.extra();
    // Counts the live bytes after decoding, above the meter's base: what the record itself holds.
    held = bench::g_live.load() - meter.base;
    std::string out = ghl::write_result(*r, body.size()).value();
    auto t2 = Clock::now();
    total_peak = meter.extra();
    out_size = out.size();
    // As the command does it: the body is released once it is decoded.
    {
      std::string answer = body;
      // This meter starts after the copy exists, so the copy sits in its base, and releasing the
      // copy lowers live bytes below that base before the result is written.
      bench::PeakMeter held_from_answer;
      auto decoded = json::decode<T>(answer);
      std::size_t answer_size = answer.size();
      std::string().swap(answer);
      std::string result = ghl::write_result(*decoded, answer_size).value();
      command_peak = held_from_answer.extra();
    }
    read_s = std::min(read_s, std::chrono::duration<double>(t1 - t0).count());
    write_s = std::min(write_s, std::chrono::duration<double>(t2 - t1).count());
  }
  const double size = static_cast<double>(body.size());
  std::printf("%s: body %.2f MB, result %.2f MB\n", what, mb, static_cast<double>(out_size) / 1e6);
  // Heap figures print as multiples of the body size, and speeds print as decimal MB over the
  // fastest time.
  std::printf("  decode  %8.1f MB/s   peak extra heap %.2fx body (the record holds %.2fx)\n", mb / read_s,
              read_peak / size, held / size);
  std::printf("  write   %8.1f MB/s   peak extra heap (record + result) %.2fx body\n", mb / write_s, total_peak / size);
  std::printf("  both    %8.1f MB/s\n", mb / (read_s + write_s));
  std::printf("  as the command holds it (body released after decoding): peak extra heap %.2fx body\n",
              command_peak / size);
}

// An answer as the command takes it (decoded, body released, result
// written within the page's bound): what comes of it, the peak heap and the time.
template <class T>
void command_path(const char* what, std::string body) {
  const double mb = static_cast<double>(body.size()) / 1e6;
  bench::PeakMeter meter;
  auto t0 = Clock::now();
  std::size_t size = body.size();
  // decode_json, with ghl_error_text, turns a refused reading or a refused result into error text,
  // so an oversized body prints that text instead of ending the run.
  auto decoded = ghl::decode_json<T>(body);
  // body is this function's own by-value copy; releasing it right after decoding follows the
  // command's order, and its bytes were live when the meter started.
  std::string().swap(body);
  std::string outcome;
  if (!decoded) {
    outcome = ghl::ghl_error_text(decoded.error());
  } else {
    auto result = ghl::write_result(*decoded, size);
    // Shows whole decimal megabytes, rounded down: a 2,500,000-byte result prints as 2 MB.
    outcome = result ? "a result of " + std::to_string(result->size() / 1'000'000) + " MB"
                     : ghl::ghl_error_text(result.error());
  }
  auto t1 = Clock::now();
  std::printf("%s, %.0f MB: peak heap %.0f MB, %.2f s: %s\n", what, mb, static_cast<double>(meter.extra()) / 1e6,
              std::chrono::duration<double>(t1 - t0).count(), outcome.c_str());
}

}  // namespace

int main() {
  bench::t_counted = true;
  measure<ghl::GhlConversationsResponse>("search_conversations answer", search_answer(5'000'000));
  measure<ghl::GhlMessagesResponse>("get_messages answer", messages_answer(2'000'000));
  // Shifting by 20 turns both byte limits into MiB.
  std::printf("bounded answers (a reading holds at most %zu MiB, a result at most %zu MiB):\n", json::kReadBudget >> 20,
              kMaxAnswerBytes >> 20);
  // 10 MB and 60 MB of minimal messages, then 60 MB of full ones, show what each bound does to the
  // peak heap and to the outcome.
  for (std::size_t mb : {10, 60})
    command_path<ghl::GhlMessagesResponse>("  minimal messages", minimal_messages_answer(mb * 1'000'000));
  command_path<ghl::GhlMessagesResponse>("  full messages", messages_answer(60'000'000));
  return 0;
}
