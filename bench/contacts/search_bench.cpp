// Decoding a contact search answer of about 5 MB (contacts with custom
// fields of every kind, plus members the records drop) and writing the
// result back as the command does: throughput, and the peak heap in use
// beyond the body itself as a multiple of the body size.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "conversations/alloc_meter.hpp"
#include "ghl/services/command.hpp"
#include "ghl/services/contacts/contact.hpp"
#include "json/json.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Builds one contact whose id, names, email, phone, website and searchAfter carry i. It holds a
// custom field of each value kind (escaped text, string list, integer, decimal, nested object,
// mixed list, boolean, and one with no value) beside nested settings, attribution and opportunity
// members.
std::string one_contact(int i) {
  std::string n = std::to_string(i);
  std::string s;
  s +=
      R"({"id":"c)" + n + R"(","locationId":"Loc123abc","firstName":"First)" + n + R"(","lastName":"Last)" + n +
      R"(","name":"First)" + n + " Last" + n + R"(","email":"person)" + n + R"(@example.com","phone":"+1555)" + n +
      R"(","companyName":"Company \"Q\" Ltd","website":"https://example.com/)" + n +
      R"(","source":"web form","dateOfBirth":"1990-01-01","address1":"12 Long Street","city":"Springfield",)"
      R"("state":"IL","country":"US","postalCode":"62701","timezone":"America/Chicago","dnd":false,)"
      R"("dndSettings":{"sms":{"status":"active","message":"stop","code":"21610"},"email":{"status":"inactive"}},)"
      R"("tags":["lead","newsletter","vip"],)"
      R"("customFields":[{"id":"cf1","value":"free text with \u00e9 and \n line"},)"
      R"({"id":"cf2","value":["red","green","blue"]},{"id":"cf3","value":12345},{"id":"cf4","value":3.75},)"
      R"({"id":"cf5","value":{"zeta":1,"alpha":[1,2.5,"x"],"mid":{"b":null,"a":true}}},)"
      R"({"id":"cf6","value":["mixed",1,null]},{"id":"cf7","value":true},{"id":"cf8"}],)"
      R"("assignedTo":"user42","followers":["u1","u2"],)"
      R"("additionalEmails":[{"id":"e1","value":"alt@example.com"}],)"
      R"("additionalPhones":[{"id":"p1","value":"+15550000","fieldKey":"contact.phone_2"}],)"
      R"("businessId":"biz9","dateAdded":"2024-05-01T10:00:00.000Z","dateUpdated":"2024-06-01T10:00:00.000Z",)"
      R"("lastActivity":"2024-06-02T08:30:00.000Z","type":"lead",)"
      R"("attributionSource":{"url":"https://example.com/landing","campaign":"spring","utmSource":"ads","medium":"cpc"},)"
      R"("lastAttributionSource":{"url":"https://example.com/again","referrer":"https://search.example/"},)"
      R"("searchAfter":[1717000000000,"c)" +
      n +
      R"("],"opportunities":[{"id":"o1","status":"open","monetaryValue":500}],)"
      R"("dateOfBirthFormatted":null})";
  return s;
}

// Appends contacts until the body reaches target bytes, so it overshoots by up to one contact plus
// the closing members; meta.total, total and count all carry i, the number of contacts written.
std::string make_body(std::size_t target) {
  std::string body = R"({"contacts":[)";
  int i = 0;
  while (body.size() < target) {
    if (i) body += ',';
    body += one_contact(i++);
  }
  body += R"(],"meta":{"total":)" + std::to_string(i) +
          R"(,"currentPage":1,"nextPage":null,"prevPage":null,"startAfterId":"c1","startAfter":1717000000000},)"
          R"("total":)" +
          std::to_string(i) + R"(,"count":)" + std::to_string(i) + "}";
  return body;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

}  // namespace

int main() {
  using kz::ghl::GhlContactsResponse;
  // Opts this thread in, so every meter below counts the main thread's allocations.
  kz::bench::t_counted = true;
  const std::string body = make_body(5u * 1024 * 1024);
  const double size = static_cast<double>(body.size());
  const double mb = size / (1024.0 * 1024.0);
  constexpr int kRounds = 10;

  std::vector<double> decode_s, write_s;
  std::size_t decode_peak = 0, held = 0, total_peak = 0, command_peak = 0, out_size = 0, contacts = 0;
  for (int r = 0; r < kRounds; ++r) {
    // The meter resets the global peak to the bytes live now, so body, already built, is left out
    // of every extra() it reports.
    kz::bench::PeakMeter meter;
    auto t0 = Clock::now();
    auto decoded = kz::json::decode<GhlContactsResponse>(body);
    auto t1 = Clock::now();
    if (!decoded) {
      std::fprintf(stderr, "decode failed: %s\n", decoded.error().message.c_str());
      return 1;
    }
    decode_peak = std::max(decode_peak, meter.extra());
    // held is what stays live once decoding returns, the records alone; decode_peak also takes in
    // the reader's working memory that was freed before it returned.
    held = kz::bench::g_live.load() - meter.base;
    // write_result is given the body's size; total_peak then covers the records and the result
    // string together.
    std::string out = kz::ghl::write_result(*decoded, body.size()).value();
    auto t2 = Clock::now();
    total_peak = std::max(total_peak, meter.extra());
    decode_s.push_back(seconds(t0, t1));
    write_s.push_back(seconds(t1, t2));
    out_size = out.size();
    contacts = decoded->contacts.size();
  }
  {
    // As the command holds it: its own copy of the body, released once decoded.
    std::string answer = body;
    kz::bench::PeakMeter meter;
    auto decoded = kz::json::decode<GhlContactsResponse>(answer);
    std::size_t answer_size = answer.size();
    // Swapping with an empty string frees the copy. The copy was already live when the meter
    // started, so freeing it drops live bytes by the body's size, and the result written next may
    // stay below the base, letting command_peak come out under total_peak.
    std::string().swap(answer);
    std::string result = kz::ghl::write_result(*decoded, answer_size).value();
    command_peak = meter.extra();
  }
  // Sorting gives medians: with kRounds of 10, index 5 is the upper of the two middle times.
  std::sort(decode_s.begin(), decode_s.end());
  std::sort(write_s.begin(), write_s.end());
  const double d = decode_s[kRounds / 2], w = write_s[kRounds / 2];
  // Gives a byte count as a multiple of the body size, for example 7.5 MiB held against a 5 MiB
  // body prints as 1.50x.
  auto times = [&](std::size_t bytes) { return static_cast<double>(bytes) / size; };

  // sizeof GhlContact is the fixed part of each record, apart from the heap its strings and lists
  // own.
  std::printf("search_contacts answer: %.2f MB, %zu contacts, result %.2f MB (sizeof GhlContact %zu bytes)\n", mb,
              contacts, static_cast<double>(out_size) / (1024.0 * 1024.0), sizeof(kz::ghl::GhlContact));
  std::printf("  decode          %8.1f MB/s  (median of %d)   peak extra heap %.2fx body, records hold %.2fx\n", mb / d,
              kRounds, times(decode_peak), times(held));
  std::printf("  write result    %8.1f MB/s                  peak extra heap (records + result) %.2fx body\n", mb / w,
              times(total_peak));
  std::printf("  decode + write  %8.1f MB/s\n", mb / (d + w));
  std::printf("  as the command holds it (body released after decoding): peak extra heap %.2fx body\n",
              times(command_peak));
  return 0;
}
