// The CRM connection's figures:
//  - fan-out: 50 and 200 concurrent search_conversations-shaped CRM calls
//    (client from the factory, GET /conversations/search with its query,
//    status check, decode) against a fake CRM that answers after 100 ms,
//    as a multiple of one call's time (goal: under 1.5x);
//  - token reuse: the second call for a location makes no account-server
//    request (counted in the fake), and what a reused token costs;
//  - connection reuse: sequential calls to one host over the shared cache.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"
#include "ghl/client_factory.hpp"
#include "runtime/pool.hpp"

using namespace kz;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

const std::string kAnswer =
    R"({"conversations":[{"id":"c1","locationId":"L","contactId":"k","lastMessageBody":"hello","unreadCount":1}],"total":1})";

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

bool search(ghl::GhlClientFactory& f, const std::string& location) {
  auto client = ghl::client_for_location(f, location);
  if (!client) return false;
  auto req = ghl::GhlRequest::from_path(net::Method::Get, "/conversations/search");
  req.add_query("locationId", location).add_query("query", "a b").add_query("limit", "50");
  return ghl::fetch_json<json::Value>(client.value(), req).ok();
}

double fan_out(ghl::GhlClientFactory& f, runtime::Pool& pool, int n, const std::string& prefix) {
  std::vector<runtime::Forked<bool>> calls;
  calls.reserve(static_cast<std::size_t>(n));
  auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    std::string loc = prefix + std::to_string(i);
    calls.push_back(pool.submit([&f, loc] { return search(f, loc); }));
  }
  int failed = 0;
  for (auto& c : calls) failed += c.get() ? 0 : 1;
  double t = ms_since(start);
  if (failed) std::printf("  (%d calls failed)\n", failed);
  return t;
}

}  // namespace

int main() {
  fakes::FakeAccountServer account;
  fakes::FakeServer crm;
  fakes::Reply slow = fakes::Reply::json(kAnswer);
  slow.delay = 100ms;
  crm.on("GET", "/conversations/search", slow);
  auto store = std::make_shared<ghl::TokenStore>(account.base_url(), std::string("fake-session-token"));
  ghl::GhlClientFactory factory(store, ghl::CrmSettings{crm.base_url(), {}, 15s, 60s});
  runtime::Pool pool(4);

  std::printf("== fan-out: concurrent CRM calls, the fake CRM answers after 100 ms\n");
  // One call, warm (token held, connection cached).
  search(factory, "solo");
  double one = 1e9;
  for (int i = 0; i < 5; ++i) {
    auto t = Clock::now();
    search(factory, "solo");
    one = std::min(one, ms_since(t));
  }
  std::printf("one call (token held): %.1f ms\n", one);
  for (int n : {50, 200}) {
    std::string prefix = "loc" + std::to_string(n) + "-";
    double cold = fan_out(factory, pool, n, prefix);  // each location fetches its token first
    double warm = fan_out(factory, pool, n, prefix);  // tokens held
    std::printf(
        "%3d calls: first round (token fetch included) %.1f ms = %.2fx; tokens held %.1f ms = %.2fx  (goal < 1.5x)\n",
        n, cold, cold / one, warm, warm / one);
  }
  std::printf("CRM connections accepted so far: %zu for %zu requests\n", crm.connections(), crm.requests().size());

  std::printf("\n== token reuse\n");
  account.clear_requests();
  auto t0 = Clock::now();
  (void)factory.get_client("reuse");
  double first = ms_since(t0);
  std::size_t after_first = account.token_requests();
  t0 = Clock::now();
  constexpr int kReuse = 100000;
  for (int i = 0; i < kReuse; ++i) (void)factory.get_client("reuse");
  double per_reuse_us = ms_since(t0) * 1000.0 / kReuse;
  std::printf("first get_client: %.2f ms, %zu account-server request(s)\n", first, after_first);
  std::printf("next %d get_client: %zu further account-server request(s), %.2f us each\n", kReuse,
              account.token_requests() - after_first, per_reuse_us);

  std::printf("\n== connection reuse: sequential calls to one host\n");
  fakes::FakeServer quick;
  quick.on("GET", "/conversations/search", fakes::Reply::json(kAnswer));
  ghl::GhlClientFactory qf(store, ghl::CrmSettings{quick.base_url(), {}, 15s, 60s});
  search(qf, "seq");
  constexpr int kSeq = 500;
  t0 = Clock::now();
  for (int i = 0; i < kSeq; ++i) search(qf, "seq");
  std::printf("%d calls: %.3f ms each, %zu connection(s) accepted for %zu requests\n", kSeq, ms_since(t0) / kSeq,
              quick.connections(), quick.requests().size());
  return 0;
}
