// Decoding a contact search answer of about 5 MB (contacts with custom
// fields of every kind, plus members the records drop) and writing the
// result back: throughput, and the peak heap in use beyond the body itself
// as a multiple of the body size. Heap use is counted by the replaced global
// allocation functions below.

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "ghl/services/contacts/contact.hpp"
#include "json/json.hpp"

namespace {

std::atomic<long long> g_in_use{0};
std::atomic<long long> g_peak{0};

void* counted_alloc(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  long long now = g_in_use.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                  static_cast<long long>(malloc_usable_size(p));
  long long peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void counted_free(void* p) {
  if (!p) return;
  g_in_use.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted_alloc(n); }
void* operator new[](std::size_t n) { return counted_alloc(n); }
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }

namespace {

std::string one_contact(int i) {
  std::string n = std::to_string(i);
  std::string s;
  s += R"({"id":"c)" + n + R"(","locationId":"Loc123abc","firstName":"First)" + n + R"(","lastName":"Last)" + n +
       R"(","name":"First)" + n + " Last" + n + R"(","email":"person)" + n +
       R"(@example.com","phone":"+1555)" + n +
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
       R"("searchAfter":[1717000000000,"c)" + n + R"("],"opportunities":[{"id":"o1","status":"open","monetaryValue":500}],)"
       R"("dateOfBirthFormatted":null})";
  return s;
}

std::string make_body(std::size_t target) {
  std::string body = R"({"contacts":[)";
  int i = 0;
  while (body.size() < target) {
    if (i) body += ',';
    body += one_contact(i++);
  }
  body += R"(],"meta":{"total":)" + std::to_string(i) +
          R"(,"currentPage":1,"nextPage":null,"prevPage":null,"startAfterId":"c1","startAfter":1717000000000},)"
          R"("total":)" + std::to_string(i) + R"(,"count":)" + std::to_string(i) + "}";
  return body;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
  const std::string body = make_body(5u * 1024 * 1024);
  const double mb = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  constexpr int kRounds = 10;

  std::vector<double> decode_s, write_s;
  long long worst_extra = 0, decode_peak = 0, held = 0;
  std::size_t out_size = 0, contacts = 0;
  for (int r = 0; r < kRounds; ++r) {
    const long long base = g_in_use.load();
    g_peak.store(base);
    auto t0 = std::chrono::steady_clock::now();
    auto decoded = kz::json::decode<kz::ghl::GhlContactsResponse>(body);
    decode_s.push_back(seconds_since(t0));
    decode_peak = std::max(decode_peak, g_peak.load() - base);
    held = g_in_use.load() - base;
    if (!decoded) {
      std::fprintf(stderr, "decode failed: %s\n", decoded.error().message.c_str());
      return 1;
    }
    auto t1 = std::chrono::steady_clock::now();
    std::string out = kz::json::to_json(*decoded);
    write_s.push_back(seconds_since(t1));
    out_size = out.size();
    contacts = decoded->contacts.size();
    worst_extra = std::max(worst_extra, g_peak.load() - base);
  }
  std::sort(decode_s.begin(), decode_s.end());
  std::sort(write_s.begin(), write_s.end());
  const double d = decode_s[kRounds / 2], w = write_s[kRounds / 2];

  std::printf("search_contacts answer: %.2f MB, %zu contacts, result %.2f MB\n", mb, contacts,
              static_cast<double>(out_size) / (1024.0 * 1024.0));
  std::printf("decode:          %8.1f MB/s (median of %d, best %.1f MB/s)\n", mb / d, kRounds, mb / decode_s[0]);
  std::printf("write result:    %8.1f MB/s of answer body\n", mb / w);
  std::printf("decode + write:  %8.1f MB/s\n", mb / (d + w));
  auto times = [&](long long bytes) { return static_cast<double>(bytes) / static_cast<double>(body.size()); };
  std::printf("peak extra heap: %8.2f x body size (decode and write; %.2f MB beyond the body)\n", times(worst_extra),
              static_cast<double>(worst_extra) / (1024.0 * 1024.0));
  std::printf("  while decoding %5.2f x, decoded records held %5.2f x (sizeof GhlContact %zu bytes)\n",
              times(decode_peak), times(held), sizeof(kz::ghl::GhlContact));
  return 0;
}
