// TokenStore's request pattern and GhlClientFactory's per-location tokens
// against the fake account server.

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "fakes/account_server.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/token_store.hpp"

using namespace kz;
using namespace kz::ghl;
using namespace std::chrono_literals;
using fakes::FakeAccountServer;
using fakes::Reply;

namespace {

// Members initialize in declaration order, so account must come before store, which reads
// account.base_url(). The CRM base points at port 1, so only the account server's token fetches
// are exercised.
struct Rig {
  FakeAccountServer account;
  std::shared_ptr<TokenStore> store;
  GhlClientFactory factory;
  explicit Rig(std::optional<std::string> token = "fake-session-token", std::chrono::milliseconds timeout = 15s)
      : store(std::make_shared<TokenStore>(account.base_url(), token, AccountSettings{timeout, {}})),
        factory(store, CrmSettings{"http://127.0.0.1:1", {}, 15s, 60s}) {}
};

// Wall-clock milliseconds since the epoch, the unit the expiresAt replies use.
long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The token is spliced into the JSON unescaped, so callers pass plain text.
Reply token_reply(std::string token, long long expires_at) {
  return Reply::json("{\"accessToken\":\"" + token + "\",\"expiresAt\":" + std::to_string(expires_at) + "}");
}

}  // namespace

// With no session token, no Authorization header is added. An empty token still sends "Bearer ".
// with_timeout only applies the 15 s default and never adds authorization.
TEST(TokenStore, AuthorizeRequest) {
  TokenStore none("https://a.example", std::nullopt);
  auto r = none.authorize_request(none.request(net::Method::Get, "/api/me"));
  EXPECT_EQ(r.url, "https://a.example/api/me");
  EXPECT_TRUE(r.headers.empty());
  EXPECT_EQ(r.total_timeout, 15s);

  TokenStore empty("https://a.example", std::string());
  r = empty.authorize_request(empty.request(net::Method::Get, "/x"));
  ASSERT_EQ(r.headers.size(), 1u);
  EXPECT_EQ(r.headers[0].name, "Authorization");
  EXPECT_EQ(r.headers[0].value, "Bearer ");

  auto t = empty.with_timeout(empty.request(net::Method::Post, "/auth/request-code"));
  EXPECT_TRUE(t.headers.empty());
  EXPECT_EQ(t.total_timeout, 15s);
}

// The generation rises on every set, clearing included.
TEST(TokenStore, SessionGenerations) {
  TokenStore s("https://a.example", std::nullopt);
  auto g0 = s.generation();
  s.set_session_token("a");
  EXPECT_GT(s.generation(), g0);
  auto g1 = s.generation();
  s.set_session_token(std::nullopt);
  EXPECT_GT(s.generation(), g1);
  EXPECT_FALSE(s.get_session_token());
}

// Tokens are held per location: the second call for loc-1 reuses the token, while loc-2 costs a
// second fetch. The fetch carries the session token as a bearer.
TEST(Factory, SecondCallReusesTheToken) {
  Rig s;
  auto a = s.factory.get_client("loc-1");
  ASSERT_TRUE(a.ok()) << ghl_error_text(a.error());
  auto b = s.factory.get_client("loc-1");
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(a->access_token(), b->access_token());
  EXPECT_EQ(a->location_id(), "loc-1");
  EXPECT_EQ(s.account.token_requests(), 1u);
  auto req = s.account.requests("GET", "/api/locations/{}/token").at(0);
  EXPECT_EQ(req.header("Authorization").value_or(""), "Bearer fake-session-token");
  auto c = s.factory.get_client("loc-2");
  ASSERT_TRUE(c.ok());
  EXPECT_NE(c->access_token(), a->access_token());
  EXPECT_EQ(s.account.token_requests(), 2u);
}

// A token with 60 s or less left, or already expired, serves the call that fetched it but is not
// kept, so the next call fetches again. With 65 s left the token is kept and reused.
TEST(Factory, ShortLivedTokensAreUsedOnceThenFetchedAgain) {
  for (long long ahead : {60000LL, 1000LL, 0LL, -5000LL}) {
    Rig s;
    s.account.on("GET", "/api/locations/{}/token",
                 [ahead](const fakes::RecordedRequest&) { return token_reply("short", now_ms() + ahead); });
    auto a = s.factory.get_client("loc");
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->access_token(), "short");
    ASSERT_TRUE(s.factory.get_client("loc").ok());
    EXPECT_EQ(s.account.token_requests(), 2u) << ahead;
  }
  Rig fresh;
  fresh.account.on("GET", "/api/locations/{}/token",
                   [](const fakes::RecordedRequest&) { return token_reply("long", now_ms() + 65000); });
  ASSERT_TRUE(fresh.factory.get_client("loc").ok());
  ASSERT_TRUE(fresh.factory.get_client("loc").ok());
  EXPECT_EQ(fresh.account.token_requests(), 1u);
}

// 1.9e300 and the largest int64 are both read as a far-off expiry and kept, giving one fetch for
// two calls. An expiry given as a string fails with the fixed decode text.
TEST(Factory, ExpiryReading) {
  Rig s;
  s.account.on("GET", "/api/locations/frac/token", Reply::json(R"({"accessToken":"f","expiresAt":1.9e300})"));
  s.account.on("GET", "/api/locations/text/token", Reply::json(R"({"accessToken":"t","expiresAt":"1"})"));
  s.account.on("GET", "/api/locations/max/token",
               Reply::json(R"({"accessToken":"m","expiresAt":9223372036854775807})"));
  for (const char* loc : {"frac", "max"}) {
    ASSERT_TRUE(s.factory.get_client(loc).ok()) << loc;
    ASSERT_TRUE(s.factory.get_client(loc).ok()) << loc;
    EXPECT_EQ(s.account.token_requests(loc), 1u) << loc;
  }
  auto bad = s.factory.get_client("text");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), GhlError::decode(std::string(kDecodeBodyText)));
}

// saturate_ms truncates toward zero and clamps to the int64 range. expiry_instant adds the
// remaining milliseconds to the steady clock: 5000 − 2000 leaves 3 s. An expiry already past gives
// now. A wall clock reading below zero counts as zero, so 5000 gives 5 s. A huge expiry saturates
// to time_point::max.
TEST(Factory, ExpiryArithmetic) {
  using Clock = std::chrono::steady_clock;
  auto now = Clock::now();
  EXPECT_EQ(saturate_ms(1.9), 1);
  EXPECT_EQ(saturate_ms(-1.9), -1);
  EXPECT_EQ(saturate_ms(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(saturate_ms(-1e300), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(expiry_instant(1000, 2000, now), now);  // past: no validity
  EXPECT_EQ(expiry_instant(5000, 2000, now), now + 3s);
  EXPECT_EQ(expiry_instant(5000, -100, now), now + 5s);  // clock before 1970
  EXPECT_EQ(expiry_instant(std::numeric_limits<std::int64_t>::max(), 0, now), Clock::time_point::max());
  EXPECT_EQ(expiry_instant(std::numeric_limits<std::int64_t>::min(), 0, now), now);
}

// A failing token fetch reports api(status, no body) whatever the error body says, and 401 is not
// turned into unauthorized. An empty object fails to decode, while extra keys are ignored.
TEST(Factory, FetchFailures) {
  Rig s;
  s.account.on("GET", "/api/locations/e500/token", Reply::json(R"({"message":"x"})", 500));
  s.account.on("GET", "/api/locations/e401/token", Reply::status_only(401));
  s.account.on("GET", "/api/locations/empty/token", Reply::json("{}"));
  s.account.on("GET", "/api/locations/extra/token",
               Reply::json(R"({"accessToken":"x","expiresAt":1,"more":{"a":[1]}})"));
  EXPECT_EQ(s.factory.get_client("e500").error(), GhlError::api(500, std::nullopt));
  EXPECT_EQ(ghl_error_text(s.factory.get_client("e401").error()), "HTTP 401: no body");
  EXPECT_EQ(s.factory.get_client("empty").error().kind, GhlError::Kind::Decode);
  EXPECT_TRUE(s.factory.get_client("extra").ok());
  EXPECT_EQ(s.factory.held_tokens(), 1u);
}

// With no session, no Authorization header is sent and the account server answers 401.
TEST(Factory, NoSessionTokenSendsNoHeader) {
  Rig s(std::nullopt);
  auto r = s.factory.get_client("loc-1");
  EXPECT_EQ(ghl_error_text(r.error()), "HTTP 401: no body");
  EXPECT_FALSE(s.account.requests().at(0).header("Authorization"));
}

// A location id is percent-encoded into one segment. ".", ".." and "" are refused before any
// request, so the count stays at 2.
TEST(Factory, LocationIdIsOneSegment) {
  Rig s;
  ASSERT_TRUE(s.factory.get_client("a/b?c d").ok());
  ASSERT_TRUE(s.factory.get_client("abc123").ok());
  auto reqs = s.account.requests();
  EXPECT_EQ(reqs[0].target, "/api/locations/a%2Fb%3Fc%20d/token");
  EXPECT_EQ(reqs[1].target, "/api/locations/abc123/token");
  for (const char* bad : {".", "..", ""}) {
    auto r = s.factory.get_client(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, GhlError::Kind::Other);
  }
  EXPECT_EQ(s.account.requests().size(), 2u);
}

// Invalidating a location with no held token does nothing.
TEST(Factory, InvalidateMakesTheNextCallFetch) {
  Rig s;
  s.factory.invalidate_token("nothing");  // no entry: nothing happens
  ASSERT_TRUE(s.factory.get_client("loc-1").ok());
  s.factory.invalidate_token("loc-1");
  ASSERT_TRUE(s.factory.get_client("loc-1").ok());
  EXPECT_EQ(s.account.token_requests(), 2u);
}

// Any session change drops every held token, even one back to the same value. Once the session is
// cleared, the fetch fails and nothing is held.
TEST(Factory, ASessionChangeDropsEveryHeldToken) {
  Rig s;
  ASSERT_TRUE(s.factory.get_client("loc-1").ok());
  ASSERT_TRUE(s.factory.get_client("loc-2").ok());
  EXPECT_EQ(s.factory.held_tokens(), 2u);
  for (std::optional<std::string> next :
       {std::optional<std::string>("fake-session-token"), std::optional<std::string>()}) {
    s.store->set_session_token(next);
    s.account.clear_requests();
    auto r = s.factory.get_client("loc-1");
    EXPECT_EQ(s.account.token_requests(), 1u);  // fetched anew, never reused
    if (next) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(s.factory.held_tokens(), 1u);
    } else {
      EXPECT_FALSE(r.ok());  // no session: the account server refuses
      EXPECT_EQ(s.factory.held_tokens(), 0u);
    }
  }
}

// The session changes while the fetch runs. The token still answers the call that asked for it,
// but it is not held for the later session.
TEST(Factory, ATokenFetchedForAnEarlierSessionIsNotKept) {
  Rig s;
  s.account.on("GET", "/api/locations/slow/token", [&](const fakes::RecordedRequest&) {
    s.store->set_session_token("second-user");  // the session changes while the fetch runs
    return token_reply("first-users-token", now_ms() + 3600000);
  });
  auto r = s.factory.get_client("slow");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->access_token(), "first-users-token");  // used for its own call only
  EXPECT_EQ(s.factory.held_tokens(), 0u);
}

TEST(Factory, ConcurrentFirstCallsMayEachFetch) {
  Rig s;
  Reply slow = Reply::json("");
  s.account.on("GET", "/api/locations/{}/token", [](const fakes::RecordedRequest&) {
    std::this_thread::sleep_for(100ms);
    return token_reply("tok", now_ms() + 3600000);
  });
  std::vector<std::thread> ts;
  // Four first calls race with no coalescing, so several may fetch, yet only one entry is held
  // afterwards and the next call reuses it.
  for (int i = 0; i < 4; ++i) ts.emplace_back([&] { EXPECT_TRUE(s.factory.get_client("loc").ok()); });
  for (auto& t : ts) t.join();
  EXPECT_GE(s.account.token_requests(), 1u);
  EXPECT_EQ(s.factory.held_tokens(), 1u);
  s.account.clear_requests();
  ASSERT_TRUE(s.factory.get_client("loc").ok());
  EXPECT_EQ(s.account.token_requests(), 0u);
}

TEST(Factory, TimeOutAndRefused) {
  // With a 300 ms account limit, a silent server and one that stalls after 5 bytes both end in the
  // deadline error. A connection closed after 5 bytes yields a cut-short body that fails to
  // decode. Port 1 has no listener, so the last fetch is a Network error.
  Rig s("fake-session-token", 300ms);
  Reply never;
  never.never_answer = true;
  s.account.on("GET", "/api/locations/never/token", never);
  Reply stalled = Reply::json(R"({"accessToken":"x","expiresAt":1})");
  stalled.stall_after = 5;
  s.account.on("GET", "/api/locations/stalled/token", stalled);
  Reply cut = stalled;
  cut.stall_after.reset();
  cut.close_after = 5;
  s.account.on("GET", "/api/locations/cut/token", cut);
  // The deadline reads as a deadline, in the body too; a body cut short does not decode.
  const GhlError deadline = GhlError::network("Deadline reached: the exchange took longer than 300 ms");
  EXPECT_EQ(s.factory.get_client("never").error(), deadline);
  EXPECT_EQ(s.factory.get_client("stalled").error(), deadline);
  EXPECT_EQ(s.factory.get_client("cut").error(), GhlError::decode(std::string(kDecodeBodyText)));
  auto store = std::make_shared<TokenStore>("http://127.0.0.1:1", std::string("t"));
  GhlClientFactory f(store, CrmSettings{});
  auto r = f.get_client("loc");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, GhlError::Kind::Network);
}
