// Uploading one 20 MB attachment through upload_file_attachments against
// the fake CRM on loopback: time, and peak heap beside the raw size. Only
// this thread's allocations count (the command runs on it; the fake CRM's
// threads hold their own copies of what they receive). The request alone
// (decoding into the multipart body) is measured apart.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "alloc_meter.hpp"
#include "commands/dispatcher.hpp"
#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/services/conversations/commands.hpp"
#include "net/base64.hpp"
#include "runtime/state.hpp"

using namespace kz;
using Clock = std::chrono::steady_clock;

int main() {
  bench::t_counted = true;
  // 20 << 20 is 20,971,520 bytes, a multiple of 8, so the fill loop's i + k < kRaw test never
  // trims a word.
  constexpr std::size_t kRaw = 20u << 20;
  std::string raw(kRaw, '\0');
  // A fixed seed gives the same bytes every run; each 64-bit draw fills 8 bytes, lowest byte
  // first.
  std::mt19937_64 rng(7);
  for (std::size_t i = 0; i < kRaw; i += 8) {
    std::uint64_t v = rng();
    for (std::size_t k = 0; k < 8 && i + k < kRaw; ++k) raw[i + k] = static_cast<char>(v >> (8 * k));
  }
  const double mb = static_cast<double>(kRaw) / (1u << 20);

  // The base64 text is 4/3 of the raw size, 27,962,028 bytes; the raw string is then freed so only
  // the text stays live.
  std::vector<ghl::GhlFileAttachmentInput> files{{"big.bin", "application/octet-stream", net::base64_encode(raw)}};
  std::string().swap(raw);

  {
    // taken is copied before the meter starts, so the base already holds the base64 text and the
    // peak shows only decoding and the multipart body.
    auto taken = files;
    bench::PeakMeter meter;
    auto t0 = Clock::now();
    auto req = ghl::upload_request("loc-1", "c1", "k1", taken, std::chrono::system_clock::now());
    auto t1 = Clock::now();
    if (!req) return 1;
    std::printf("upload request (decode + multipart body): %.1f ms, peak extra heap %.2fx the raw size\n",
                std::chrono::duration<double, std::milli>(t1 - t0).count(), static_cast<double>(meter.extra()) / kRaw);
  }

  fakes::FakeAccountServer account;
  fakes::FakeServer crm;
  // The fake CRM answers each upload with the same fixed JSON; the token store is pointed at the
  // fake account server.
  crm.on("POST", "/conversations/messages/upload", fakes::Reply::json(R"({"uploadedFiles":{"big.bin":"https://x"}})"));
  auto store = std::make_shared<ghl::TokenStore>(account.base_url(), "fake-session-token");
  auto factory = std::make_shared<ghl::GhlClientFactory>(store, ghl::CrmSettings{crm.base_url(), {}});
  runtime::StateRegistry state;
  // manage puts the factory into the registry that the dispatcher passes to the command.
  state.manage(factory);

  json::Array list;
  list.push_back(json::Value::object({{"fileName", "big.bin"},
                                      {"mimeType", "application/octet-stream"},
                                      {"dataBase64", std::move(files[0].data_base64)}}));
  files.clear();
  commands::Call call{"upload_file_attachments",
                      json::Value::object({{"locationId", "loc-1"},
                                           {"conversationId", "c1"},
                                           {"contactId", "k1"},
                                           {"files", json::Value(std::move(list))}}),
                      commands::Reply()};
  const commands::Entry* entry = commands::find_command("upload_file_attachments");
  // One call to warm the connection and the token, then the measured ones.
  (void)commands::Dispatcher::run(*entry, call, state, nullptr);
  double best = 1e9;
  std::size_t peak = 0;
  for (int i = 0; i < 3; ++i) {
    // Drops what the fake CRM recorded in earlier rounds, so recorded requests do not pile up
    // across the measured calls.
    crm.clear_requests();
    bench::PeakMeter meter;
    auto t0 = Clock::now();
    auto out = commands::Dispatcher::run(*entry, call, state, nullptr);
    auto t1 = Clock::now();
    if (!out.ok) {
      std::printf("upload failed: %s\n", out.text.c_str());
      return 1;
    }
    // Keeps the fastest round's time and the largest round's peak.
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    peak = std::max(peak, meter.extra());
  }
  std::printf(
      "upload_file_attachments, %.0f MiB attachment: %.1f ms (%.0f MiB/s), peak extra heap %.2fx the raw size\n", mb,
      best * 1e3, mb / best, static_cast<double>(peak) / kRaw);
  std::printf("  (beyond the arguments, which already hold the base64 text: 1.33x the raw size)\n");
  return 0;
}
