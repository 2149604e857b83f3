// The session commands through the dispatcher against the fake account
// server.

#include "auth/session.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fakes/session_rig.hpp"
#include "shell/token_commands.hpp"

using namespace kz;
using namespace std::chrono_literals;
using commands::Outcome;
using fakes::closed_port;
using fakes::Reply;
using fakes::RigOptions;
using fakes::SessionRig;

namespace {

// A body that does not decode into the expected shape reads as this text. That includes an empty
// body, one cut short and one with text after the JSON value.
const std::string kDecode = "Decoding failure: error decoding response body";
// What the 300 ms account deadline of short_timeout() reads as, wherever it falls.
const std::string kDeadline = "Network error: Deadline reached: the exchange took longer than 300 ms";

// Options for a rig holding no session token, so requests go out without an Authorization header.
RigOptions signed_out() {
  RigOptions o;
  o.session_token = std::nullopt;
  return o;
}

// Shortens the account deadline to 300 ms so the stalled and silent server cases end quickly;
// kDeadline quotes that figure.
RigOptions short_timeout() {
  RigOptions o;
  o.account_timeout = 300ms;
  return o;
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

// A reply the fake server never sends, which drives a request into its deadline.
Reply never() {
  Reply r;
  r.never_answer = true;
  return r;
}

// The head and the first bytes of the body, then the server stalls (stays
// open) or closes the connection.
Reply stalled(std::string body, std::size_t after) {
  // stall_after is how many body bytes go out before the server falls silent; with 0 only the head
  // is sent.
  Reply r = Reply::json(std::move(body));
  r.stall_after = after;
  return r;
}
Reply cut(std::string body, std::size_t after) {
  Reply r = Reply::json(std::move(body));
  // close_after closes the connection after that many body bytes, so the client sees a short body
  // rather than silence.
  r.close_after = after;
  return r;
}

}  // namespace

// ---- e-mail code ----------------------------------------------------------------

TEST(RequestSignInCode, SendsTheAddressAsGivenWithoutAuthorization) {
  SessionRig rig;
  // The address is sent byte for byte, with its spaces and capitals kept.
  EXPECT_EQ(rig.call("request_sign_in_code", R"({"email":"  A@Example.com "})"), Outcome::success("null"));
  auto req = rig.account.requests().at(0);
  EXPECT_EQ(req.method, "POST");
  EXPECT_EQ(req.target, "/auth/request-code");
  EXPECT_EQ(req.body, R"({"email":"  A@Example.com "})");
  EXPECT_EQ(req.header("Content-Type").value_or(""), "application/json");
  // No Authorization header is sent even though the rig holds a session token.
  EXPECT_FALSE(req.header("Authorization"));
  EXPECT_EQ(rig.store->get_session_token(), "fake-session-token");  // the token stays
}

TEST(RequestSignInCode, Outcomes) {
  struct {
    Reply reply;
    Outcome out;
  } cases[] = {
      {Reply::status_only(204), Outcome::success("null")},
      {Reply::json(R"({"whatever":[)"), Outcome::success("null")},  // the body is not read
      {Reply::json(R"({"message":"slow down"})", 429), Outcome::failure("HTTP 429: no body")},
      {Reply::status_only(404), Outcome::failure("HTTP 404: no body")},
      {Reply::status_only(401), Outcome::failure("HTTP 401: no body")},
  };
  // A fresh rig per case keeps recorded requests and routes apart. A 2xx answer succeeds without
  // its body being read. Any error status reads as "HTTP n: no body", whatever the body holds.
  for (auto& c : cases) {
    SessionRig rig;
    rig.account.on("POST", "/auth/request-code", c.reply);
    EXPECT_EQ(rig.call("request_sign_in_code", R"({"email":"a@b"})"), c.out);
  }
}

TEST(RequestSignInCode, TimeOutAndRefused) {
  // The first half shows a silent server within the short deadline. The second calls
  // auth::request_sign_in_code directly on a store aimed at a closed port, so the connection is
  // refused.
  SessionRig rig(short_timeout());
  rig.account.on("POST", "/auth/request-code", never());
  auto out = rig.call("request_sign_in_code", R"({"email":"a@b"})");
  EXPECT_FALSE(out.ok);
  EXPECT_TRUE(starts_with(out.text, "Network error: ")) << out.text;

  // The store is built with the account base URL and no session token.
  auto store = std::make_shared<ghl::TokenStore>("http://127.0.0.1:" + std::to_string(closed_port()), std::nullopt);
  auth::AuthState st(store);
  auto r = auth::request_sign_in_code(st, "a@b");
  ASSERT_FALSE(r.ok());
  // ghl_error_text renders the error with the same "Network error: " prefix that the dispatcher's
  // failures carry.
  EXPECT_TRUE(starts_with(ghl::ghl_error_text(r.error()), "Network error: "));
}

TEST(VerifySignInCode, StoresAndReturnsTheToken) {
  SessionRig rig(signed_out());
  EXPECT_EQ(rig.call("get_auth_state"), Outcome::success(R"({"signedIn":false})"));
  // A successful verify returns the token as a JSON string and stores it, and get_auth_state then
  // reports signed in.
  EXPECT_EQ(rig.call("verify_sign_in_code", R"({"email":"a@b","code":"123456"})"),
            Outcome::success(R"("fake-session-token")"));
  EXPECT_EQ(rig.call("get_auth_state"), Outcome::success(R"({"signedIn":true})"));
  auto req = rig.account.requests().at(0);
  EXPECT_EQ(req.target, "/auth/verify-code");
  EXPECT_EQ(req.body, R"({"email":"a@b","code":"123456"})");
  // Like the code request, verification sends no Authorization header.
  EXPECT_FALSE(req.header("Authorization"));
}

TEST(VerifySignInCode, Answers) {
  struct {
    Reply reply;
    Outcome out;
    // token_after is the stored token after the call; "old" means a failed verify leaves the
    // earlier token in place.
    std::optional<std::string> token_after;
  } cases[] = {
      {Reply::json(R"({"sessionToken":""})"), Outcome::success(R"("")"), ""},
      {Reply::json(R"({"sessionToken":"t","more":{"a":[1,{}]}})"), Outcome::success(R"("t")"), "t"},
      {Reply::json(R"(["arr"])"), Outcome::success(R"("arr")"), "arr"},
      {Reply::json(R"({"sessionToken":null})"), Outcome::failure(kDecode), "old"},
      {Reply::json(R"({"other":"t"})"), Outcome::failure(kDecode), "old"},
      {Reply::json(R"({"sessionToken":"a","sessionToken":"b"})"), Outcome::failure(kDecode), "old"},
      {Reply::json(R"({"sessionToken":"t"} x)"), Outcome::failure(kDecode), "old"},
      {Reply::json(""), Outcome::failure(kDecode), "old"},
      {Reply::json(R"({"message":"wrong code"})", 401), Outcome::failure("HTTP 401: no body"), "old"},
      {Reply::json(R"({"sessionToken":"t"})", 500), Outcome::failure("HTTP 500: no body"), "old"},
  };
  // Decoding accepts an empty token and ignores extra fields. It also reads a one-element array by
  // position as the token. A null, missing or duplicated sessionToken fails as kDecode, as do
  // trailing text and an empty body. An error status fails before the body is read.
  for (auto& c : cases) {
    RigOptions o;
    o.session_token = "old";
    SessionRig rig(o);
    rig.account.on("POST", "/auth/verify-code", c.reply);
    EXPECT_EQ(rig.call("verify_sign_in_code", R"({"email":"a@b","code":""})"), c.out) << c.reply.body;
    EXPECT_EQ(rig.store->get_session_token(), c.token_after) << c.reply.body;
  }
}

TEST(VerifySignInCode, ABodyCutOffIsDecodeAndTheDeadlineIsADeadlineWhereverItFalls) {
  // The body is long enough that cutting or stalling after 4 bytes leaves it incomplete.
  const std::string body = R"({"sessionToken":"abcdef"})";
  struct {
    Reply reply;
    std::string out;
  } cases[] = {
      {cut(body, 4), kDecode},
      {stalled(body, 4), kDeadline},
      {stalled(body, 0), kDeadline},
      {never(), kDeadline},
  };
  // A body closed short fails to decode. A stall fails on the deadline, whether it comes before
  // the head, right after it or inside the body. In every case the stored token stays as it was.
  for (auto& c : cases) {
    SessionRig rig(short_timeout());
    rig.account.on("POST", "/auth/verify-code", c.reply);
    EXPECT_EQ(rig.call("verify_sign_in_code", R"({"email":"a","code":"1"})"), Outcome::failure(c.out));
    EXPECT_EQ(rig.store->get_session_token(), "fake-session-token");
  }
}

// Arguments are checked before any request is made. A missing key, a null where text is expected
// and an unknown command each fail, and the fake records no request.
TEST(Dispatch, ArgumentFailures) {
  SessionRig rig;
  EXPECT_EQ(
      rig.call("restore_session"),
      Outcome::failure(
          "invalid args `token` for command `restore_session`: command restore_session missing required key token"));
  EXPECT_EQ(rig.call("verify_sign_in_code", R"({"email":"a"})"),
            Outcome::failure("invalid args `code` for command `verify_sign_in_code`: command verify_sign_in_code "
                             "missing required key code"));
  EXPECT_EQ(rig.call("request_sign_in_code", R"({"email":null})"),
            Outcome::failure("invalid args `email` for command `request_sign_in_code`: invalid type: null, expected "
                             "a string"));
  // Command names match exactly. A different case or a trailing space gives "not found", with the
  // name quoted as given.
  EXPECT_EQ(rig.call("get_Me"), Outcome::failure("Command get_Me not found"));
  EXPECT_EQ(rig.call("get_me "), Outcome::failure("Command get_me  not found"));
  EXPECT_TRUE(rig.account.requests().empty());
}

// ---- session commands --------------------------------------------------------------

TEST(SignOut, ClearsTheTokenWhateverTheAnswer) {
  struct {
    Reply reply;
  } cases[] = {{Reply::status_only(204)}, {Reply::json(R"({"message":"x"})", 500)}, {never()}};
  // Success, a 500 and a silent server all end signed out with a null result. The request carries
  // the bearer token and an empty body.
  for (auto& c : cases) {
    SessionRig rig(short_timeout());
    rig.account.on("POST", "/auth/signout", c.reply);
    EXPECT_EQ(rig.call("sign_out"), Outcome::success("null"));
    EXPECT_EQ(rig.call("get_auth_state"), Outcome::success(R"({"signedIn":false})"));
    auto req = rig.account.requests().at(0);
    EXPECT_EQ(req.header("Authorization").value_or(""), "Bearer fake-session-token");
    EXPECT_EQ(req.body, "");
  }
  // Signed out, sign_out still posts once, just without an Authorization header.
  SessionRig none(signed_out());
  EXPECT_EQ(none.call("sign_out"), Outcome::success("null"));
  EXPECT_FALSE(none.account.requests().at(0).header("Authorization"));
}

TEST(SignOut, UnreachableServer) {
  auto store = std::make_shared<ghl::TokenStore>("http://127.0.0.1:" + std::to_string(closed_port()), "t");
  auth::AuthState st(store);
  // With the connection refused, sign_out still drops the local token.
  auth::sign_out(st);
  EXPECT_FALSE(auth::get_auth_state(st).signed_in);
}

TEST(RestoreSession, StoresAnyText) {
  SessionRig rig(signed_out());
  EXPECT_EQ(rig.call("restore_session", R"({"token":""})"), Outcome::success("null"));
  // get_auth_state reports only that a token is held, even an empty one the server refuses.
  EXPECT_EQ(rig.call("get_auth_state"), Outcome::success(R"({"signedIn":true})"));
  EXPECT_EQ(rig.call("get_me"), Outcome::failure("HTTP 401: no body"));  // the fake refuses ""
  // The empty token goes out as "Bearer " with nothing after it.
  EXPECT_EQ(rig.account.requests().at(0).header("Authorization").value_or("?"), "Bearer ");
  // Restoring the valid token replaces the empty one, and get_me then succeeds.
  EXPECT_EQ(rig.call("restore_session", R"({"token":"fake-session-token"})"), Outcome::success("null"));
  EXPECT_TRUE(rig.call("get_me").ok);
}

// Kept in memory, as the Secret Service would keep it.
class MemorySecrets : public shell::SecretStore {
 public:
  // Keeps only the last secret saved; the key name is ignored.
  Result<Unit, std::string> save(std::string_view, std::string_view secret) override {
    kept = std::string(secret);
    return Unit{};
  }
  // Returns the last saved secret, or nullopt before any save and after clear.
  Result<std::optional<std::string>, std::string> load(std::string_view) override { return kept; }
  Result<Unit, std::string> clear(std::string_view) override {
    kept.reset();
    return Unit{};
  }
  std::optional<std::string> kept;
};

// A token is a few hundred bytes; one past 16 KiB is refused by both commands
// that take one, and neither the session nor the keyring keeps it.
TEST(SessionToken, OnePast16KiBIsRefusedAndNotKept) {
  SessionRig rig(signed_out());
  auto secrets = std::make_shared<MemorySecrets>();
  // Registering a vault lets save_session_token write into MemorySecrets, so the test can read
  // what reached the keyring.
  rig.state.manage(std::make_shared<shell::SessionTokenVault>(shell::SessionTokenVault{secrets}));
  // 16 << 10 is 16384 bytes, the longest token accepted; over is 16385 bytes.
  const std::string longest(16 << 10, 't'), over = longest + "t";
  for (const char* cmd : {"restore_session", "save_session_token"}) {
    SCOPED_TRACE(cmd);
    EXPECT_EQ(rig.call(cmd, R"({"token":")" + over + R"("})"),
              Outcome::failure(std::string("invalid args `token` for command `") + cmd +
                               "`: a text of at most 16384 bytes is expected, got 16385 bytes"));
    // The refusal comes at the argument check, so neither the session store nor the secrets are
    // touched.
    EXPECT_EQ(rig.store->get_session_token(), std::nullopt);
    EXPECT_EQ(secrets->kept, std::nullopt);
  }
  // At exactly the limit both commands succeed, and each store then holds the full text.
  EXPECT_EQ(rig.call("restore_session", R"({"token":")" + longest + R"("})"), Outcome::success("null"));
  EXPECT_EQ(rig.call("save_session_token", R"({"token":")" + longest + R"("})"), Outcome::success("null"));
  EXPECT_EQ(rig.store->get_session_token(), longest);
  EXPECT_EQ(secrets->kept, longest);
}

TEST(SessionToken, ALineBreakFailsEveryAuthorisedRequestAndNothingIsSent) {
  SessionRig rig;
  // restore_session accepts the token with a line break. Each authorised command that follows
  // fails with a network error before the fake records any request.
  ASSERT_EQ(rig.call("restore_session", R"({"token":"a\nb"})"), Outcome::success("null"));
  for (const char* cmd : {"get_me", "list_locations", "begin_sign_in"}) {
    auto out = rig.call(cmd);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(starts_with(out.text, "Network error: ")) << cmd << ": " << out.text;
  }
  // sign_out still succeeds and clears the token locally even though its request is never sent.
  EXPECT_EQ(rig.call("sign_out"), Outcome::success("null"));
  EXPECT_TRUE(rig.account.requests().empty());
  // begin_sign_in fails before the browser is asked to open anything.
  EXPECT_TRUE(rig.app.opened().empty());
}

// ---- account details and locations ---------------------------------------------------

TEST(GetMe, Answers) {
  struct {
    Reply reply;
    Outcome out;
  } cases[] = {
      {Reply::json(R"({"name":"N","email":"e@x"})"), Outcome::success(R"({"name":"N","email":"e@x"})")},
      {Reply::json(R"({"name":"N"})"), Outcome::success(R"({"name":"N","email":null})")},
      {Reply::json(R"({"name":"N","email":null})"), Outcome::success(R"({"name":"N","email":null})")},
      {Reply::json(R"({"id":1,"name":"N","plan":{"x":[]}})"), Outcome::success(R"({"name":"N","email":null})")},
      {Reply::json(R"({"email":"e"})"), Outcome::failure(kDecode)},
      {Reply::json(R"({"name":null})"), Outcome::failure(kDecode)},
      {Reply::json(R"({"name":1})"), Outcome::failure(kDecode)},
      {Reply::json(R"({"name":"N","email":2})"), Outcome::failure(kDecode)},
      {Reply::status_only(204), Outcome::failure(kDecode)},
      {Reply::json(R"({"message":"down"})", 500), Outcome::failure("HTTP 500: no body")},
      {Reply::json(R"({"message":"x"})", 422), Outcome::failure("HTTP 422: no body")},
      {Reply::json(R"({"message":"x"})", 429), Outcome::failure("HTTP 429: no body")},
  };
  // name is required and must be text. email is optional: null when absent, and otherwise text or
  // null. Other fields are left out of the result. A 204 has no body and so fails to decode.
  for (auto& c : cases) {
    SessionRig rig;
    rig.account.on("GET", "/api/me", c.reply);
    EXPECT_EQ(rig.call("get_me"), c.out) << c.reply.body;
  }
}

TEST(GetMe, SignedOutSendsNoHeader) {
  SessionRig rig(signed_out());
  // Signed out, the request still goes out without a header, and the fake answers 401.
  EXPECT_EQ(rig.call("get_me"), Outcome::failure("HTTP 401: no body"));
  EXPECT_FALSE(rig.account.requests().at(0).header("Authorization"));
  EXPECT_EQ(rig.account.requests().at(0).target, "/api/me");
}

TEST(ListLocations, Answers) {
  struct {
    Reply reply;
    Outcome out;
  } cases[] = {
      {Reply::json("[]"), Outcome::success("[]")},
      {Reply::json(R"([{"locationName":"B","locationId":"b","x":1},["c","C"]])"),
       Outcome::success(R"([{"locationId":"b","locationName":"B"},{"locationId":"c","locationName":"C"}])")},
      {Reply::json(R"({"locations":[]})"), Outcome::failure(kDecode)},
      {Reply::json(R"([{"locationId":"a","locationName":"A"},{"locationId":"b"}])"), Outcome::failure(kDecode)},
      {Reply::json(R"([{"locationId":{},"locationName":"A"}])"), Outcome::failure(kDecode)},
      {Reply::json(""), Outcome::failure(kDecode)},
  };
  // A location may be an object with its keys in any order and extras ignored. It may also be a
  // two-element array read as id, then name. The result always lists objects with locationId
  // first. A wrapping object, a missing field, a wrong type or an empty body fails to decode.
  for (auto& c : cases) {
    SessionRig rig;
    rig.account.on("GET", "/api/locations", c.reply);
    EXPECT_EQ(rig.call("list_locations"), c.out) << c.reply.body;
  }
  // With no route set, the fake answers with its two default locations.
  SessionRig rig;
  EXPECT_EQ(rig.call("list_locations"),
            Outcome::success(R"([{"locationId":"loc-1","locationName":"First Location"},)"
                             R"({"locationId":"loc-2","locationName":"Second Location"}])"));
}

TEST(AccountDeadline, ReadsAsADeadlineBeforeTheHeadAndDuringTheBody) {
  const std::string body = R"({"name":"N","url":"https://a.example","locationId":"a"})";
  struct {
    const char* method;
    const char* path;
    const char* command;
  } routes[] = {
      {"GET", "/api/me", "get_me"},
      {"GET", "/api/locations", "list_locations"},
      {"GET", "/auth/start", "begin_sign_in"},
  };
  // All three GET routes share the account deadline. A silent server and one that stalls after
  // three body bytes each give kDeadline.
  for (const auto& r : routes) {
    for (const Reply& reply : {never(), stalled(body, 3)}) {
      SessionRig rig(short_timeout());
      rig.account.on(r.method, r.path, reply);
      EXPECT_EQ(rig.call(r.command), Outcome::failure(kDeadline)) << r.command;
    }
  }
}

// ---- per-location tokens ---------------------------------------------------------------

TEST(InvalidateToken, DropsTheHeldToken) {
  SessionRig rig;
  // Invalidating a location with no held token is no error.
  EXPECT_EQ(rig.call("invalidate_token", R"({"locationId":"nothing"})"), Outcome::success("null"));
  ASSERT_TRUE(rig.factory->get_client("loc-1").ok());
  // The second get_client reuses the held token, so the fake sees one token request.
  ASSERT_TRUE(rig.factory->get_client("loc-1").ok());
  EXPECT_EQ(rig.account.token_requests(), 1u);
  EXPECT_EQ(rig.call("invalidate_token", R"({"locationId":"loc-1"})"), Outcome::success("null"));
  ASSERT_TRUE(rig.factory->get_client("loc-1").ok());
  // After invalidation, the next get_client fetches a new token.
  EXPECT_EQ(rig.account.token_requests(), 2u);
  EXPECT_EQ(rig.call("invalidate_token", "{}"),
            Outcome::failure("invalid args `locationId` for command `invalidate_token`: command invalidate_token "
                             "missing required key locationId"));
}

TEST(SessionChange, EmptiesTheLocationTokens) {
  // sign_out, a new sign-in and restore_session each drop the held CRM tokens.
  for (const char* change : {"sign_out", "verify", "restore"}) {
    SessionRig rig;
    ASSERT_TRUE(rig.factory->get_client("loc-1").ok());
    std::string c = change;
    if (c == "sign_out") {
      ASSERT_TRUE(rig.call("sign_out").ok);
    }
    // After sign_out the test signs back in, so every case ends with a session before asking for
    // the client again.
    if (c == "verify" || c == "sign_out") {
      ASSERT_TRUE(rig.call("verify_sign_in_code", R"({"email":"b@b","code":"123456"})").ok);
    }
    if (c == "restore") {
      ASSERT_TRUE(rig.call("restore_session", R"({"token":"fake-session-token"})").ok);
    }
    auto again = rig.factory->get_client("loc-1");
    ASSERT_TRUE(again.ok());
    // Two token requests show that the first token was dropped by the session change and fetched
    // again.
    EXPECT_EQ(rig.account.token_requests(), 2u) << change;
  }
}

TEST(Concurrency, TwoCallsRunTogether) {
  SessionRig rig;
  Reply slow = Reply::json(R"({"name":"N"})");
  slow.delay = 300ms;
  rig.account.on("GET", "/api/me", slow);
  auto start = std::chrono::steady_clock::now();
  // The thread and the main call hit the slow route at the same time.
  std::thread t([&] { EXPECT_TRUE(rig.call("get_me").ok); });
  EXPECT_TRUE(rig.call("get_me").ok);
  t.join();
  // Each reply waits 300 ms, so a total under 550 ms means the two calls overlapped rather than
  // ran one after the other.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 550ms);
}

TEST(Refused, EveryAccountCommandThroughTheDispatcher) {
  RigOptions o;
  // The account URL points at a closed port, so every connection is refused.
  o.account_url = "http://127.0.0.1:" + std::to_string(closed_port());
  SessionRig rig(o);
  struct {
    const char* name;
    const char* args;
  } cases[] = {{"request_sign_in_code", R"({"email":"a"})"},
               {"verify_sign_in_code", R"({"email":"a","code":"1"})"},
               {"begin_sign_in", "{}"},
               {"get_me", "{}"},
               {"list_locations", "{}"}};
  for (auto& c : cases) {
    auto out = rig.call(c.name, c.args);
    EXPECT_FALSE(out.ok) << c.name;
    EXPECT_TRUE(starts_with(out.text, "Network error: ")) << c.name << ": " << out.text;
  }
  // sign_out still succeeds, and the session is cleared locally.
  EXPECT_EQ(rig.call("sign_out"), Outcome::success("null"));
  EXPECT_EQ(rig.call("get_auth_state"), Outcome::success(R"({"signedIn":false})"));
  EXPECT_TRUE(rig.app.opened().empty());
  auto client = rig.factory->get_client("loc-1");
  ASSERT_FALSE(client.ok());
  // Fetching a location client also fails, and its error kind is Network.
  EXPECT_EQ(client.error().kind, ghl::GhlError::Kind::Network);
}

TEST(NeverAnswers, EveryAccountCommandEndsWithItsTimeOut) {
  SessionRig rig(short_timeout());
  // "*" sends every path under each method to a silent server.
  for (const char* m : {"GET", "POST"}) rig.account.on(m, "*", never());
  const char* cmds[][2] = {{"request_sign_in_code", R"({"email":"a"})"},
                           {"verify_sign_in_code", R"({"email":"a","code":"1"})"},
                           {"begin_sign_in", "{}"},
                           {"get_me", "{}"},
                           {"list_locations", "{}"}};
  for (auto& c : cmds) {
    auto start = std::chrono::steady_clock::now();
    auto out = rig.call(c[0], c[1]);
    EXPECT_TRUE(starts_with(out.text, "Network error: ")) << c[0] << ": " << out.text;
    // Each command ends well within 2 s, bounded by the 300 ms deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << c[0];
  }
  EXPECT_EQ(rig.call("sign_out"), Outcome::success("null"));
  // Even with a silent server, sign_out ends signed out.
  EXPECT_EQ(rig.call("get_auth_state"), Outcome::success(R"({"signedIn":false})"));
}
