// The browser sign-in: the
// attempt begins before the browser opens, an early outcome is kept, each
// attempt takes one outcome, and a link nobody asked for is dropped.

#include <gtest/gtest.h>

#include <future>
#include <system_error>
#include <thread>

#include "app/deep_link.hpp"
#include "auth/session.hpp"
#include "fakes/session_rig.hpp"

using namespace kz;
using namespace std::chrono_literals;
using commands::Outcome;
using fakes::Reply;
using fakes::RigOptions;
using fakes::SessionRig;

namespace {

void link(SessionRig& rig, std::optional<std::string> token, std::optional<std::string> error = std::nullopt) {
  // Delivers a sign-in callback straight to the auth state, as a deep link would.
  auth::handle_sign_in_callback(*rig.auth, std::move(token), std::move(error));
}

// Starts a wait and returns once it has attached to the pending attempt, so
// the order of waits and links is the test's, not the scheduler's.
std::future<Outcome> wait_async(SessionRig& rig) {
  // waits_on_attempt counts the waits that have attached, so a change from before means this wait
  // has attached.
  const std::uint64_t before = rig.auth->waits_on_attempt();
  auto f = std::async(std::launch::async, [&rig] { return rig.call("wait_for_sign_in"); });
  // The loop also ends once the future is ready, so a wait that returns at once does not spin
  // forever.
  while (rig.auth->waits_on_attempt() == before && f.wait_for(1ms) == std::future_status::timeout) {
  }
  return f;
}

}  // namespace

TEST(BeginSignIn, OpensTheAddressAndStartsAnAttempt) {
  SessionRig rig;
  EXPECT_EQ(rig.call("begin_sign_in"), Outcome::success("null"));
  ASSERT_EQ(rig.app.opened().size(), 1u);
  // The opened address is the base URL plus /browser/sign-in, which the fake's /auth/start answers
  // with when no route is set.
  EXPECT_EQ(rig.app.opened()[0], rig.account.base_url() + "/browser/sign-in");
  EXPECT_TRUE(rig.auth->attempt_pending());
  auto req = rig.account.requests().at(0);
  EXPECT_EQ(req.target, "/auth/start");
  EXPECT_EQ(req.header("Authorization").value_or(""), "Bearer fake-session-token");
  // Each call opens the browser again.
  EXPECT_EQ(rig.call("begin_sign_in"), Outcome::success("null"));
  EXPECT_EQ(rig.app.opened().size(), 2u);  // twice called, twice opened
}

TEST(BeginSignIn, SignedOutSendsNoHeader) {
  RigOptions o;
  o.session_token = std::nullopt;
  SessionRig rig(o);
  EXPECT_EQ(rig.call("begin_sign_in"), Outcome::success("null"));
  EXPECT_FALSE(rig.account.requests().at(0).header("Authorization"));
}

TEST(BeginSignIn, OnlyASecureAddressIsOpened) {
  struct {
    std::string body;
    Outcome out;
  } cases[] = {
      {R"({"authorizationUrl":"https://accounts.example/start?x=1"})", Outcome::success("null")},
      {R"({"authorizationUrl":"http://127.0.0.1:9/start"})", Outcome::success("null")},
      {R"({"authorizationUrl":"http://accounts.example/start"})", Outcome::failure(auth::kUnsafeSignInUrlText)},
      {R"x({"authorizationUrl":"javascript:alert(1)"})x", Outcome::failure(auth::kUnsafeSignInUrlText)},
      {R"({"authorizationUrl":"file:///etc/passwd"})", Outcome::failure(auth::kUnsafeSignInUrlText)},
      {R"({"authorizationUrl":"/relative"})", Outcome::failure(auth::kUnsafeSignInUrlText)},
      {R"({"authorizationUrl":"kestrovaneinbox://callback?sessionToken=x"})",
       Outcome::failure(auth::kUnsafeSignInUrlText)},
      {R"({"authorizationUrl":""})", Outcome::failure(auth::kUnsafeSignInUrlText)},
      {R"({"url":"https://a.example"})", Outcome::failure("Decoding failure: error decoding response body")},
  };
  for (auto& c : cases) {
    SessionRig rig;
    rig.account.on("GET", "/auth/start", Reply::json(c.body));
    EXPECT_EQ(rig.call("begin_sign_in"), c.out) << c.body;
    EXPECT_EQ(rig.app.opened().size(), c.out.ok ? 1u : 0u) << c.body;
    EXPECT_EQ(rig.auth->attempt_pending(), c.out.ok) << c.body;
  }
  SessionRig rig;
  // An error status fails even when the body holds an acceptable address.
  rig.account.on("GET", "/auth/start", Reply::json(R"({"authorizationUrl":"https://a.example"})", 503));
  EXPECT_EQ(rig.call("begin_sign_in"), Outcome::failure("HTTP 503: no body"));
}

TEST(BeginSignIn, OpenerFailureIsItsOwnTextAndLeavesNoAttempt) {
  SessionRig rig;
  // fail_with makes the opener fail, and its text becomes the command's failure word for word.
  rig.app.fail_with = "no browser here";
  EXPECT_EQ(rig.call("begin_sign_in"), Outcome::failure("no browser here"));
  EXPECT_FALSE(rig.auth->attempt_pending());
  link(rig, "tok");  // nobody waits: dropped
  // With no attempt pending, wait_for_sign_in fails with kNoSignInText rather than waiting.
  EXPECT_EQ(rig.call("wait_for_sign_in"), Outcome::failure(auth::kNoSignInText));
}

TEST(WaitForSignIn, NeedsAnAttempt) {
  SessionRig rig;
  link(rig, "tok");  // a link nobody asked for
  EXPECT_EQ(rig.call("wait_for_sign_in"), Outcome::failure(auth::kNoSignInText));
  // The dropped link leaves the stored token untouched.
  EXPECT_EQ(rig.store->get_session_token(), "fake-session-token");
}

TEST(WaitForSignIn, AnOutcomeBeforeTheWaitIsKept) {
  RigOptions o;
  o.session_token = std::nullopt;
  SessionRig rig(o);
  // The browser returns at once, while begin_sign_in is still running.
  rig.app.on_open = [&](const std::string&) { link(rig, "early-token"); };
  ASSERT_EQ(rig.call("begin_sign_in"), Outcome::success("null"));
  // The outcome that arrived before any wait is kept and returned at once.
  EXPECT_EQ(rig.call("wait_for_sign_in"), Outcome::success(R"("early-token")"));
  EXPECT_EQ(rig.store->get_session_token(), "early-token");
  // Taking the outcome ends the attempt, so the later link below is dropped.
  EXPECT_FALSE(rig.auth->attempt_pending());
  link(rig, "late");  // the attempt is over: dropped
  EXPECT_EQ(rig.store->get_session_token(), "early-token");
}

TEST(WaitForSignIn, Outcomes) {
  struct {
    std::optional<std::string> token, error;
    Outcome out;
  } cases[] = {
      {"tok", std::nullopt, Outcome::success(R"("tok")")},
      {"tok", "denied", Outcome::failure("denied")},
      {std::nullopt, "", Outcome::failure("")},
      {"", std::nullopt, Outcome::failure("callback missing sessionToken")},
      {std::nullopt, std::nullopt, Outcome::failure("callback missing sessionToken")},
  };
  // An error, even an empty one, wins over a token. An empty or missing token with no error fails
  // with "callback missing sessionToken". Only a success replaces the stored token.
  for (auto& c : cases) {
    SessionRig rig;
    ASSERT_TRUE(rig.call("begin_sign_in").ok);
    // The wait is attached before the link, so the outcome reaches a call that is already waiting.
    auto f = wait_async(rig);
    link(rig, c.token, c.error);
    EXPECT_EQ(f.get(), c.out);
    EXPECT_EQ(rig.store->get_session_token(), c.out.ok ? *c.token : "fake-session-token");
  }
}

TEST(WaitForSignIn, EachAttemptTakesOneOutcome) {
  SessionRig rig;
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  link(rig, "first");
  // The second link is dropped, because the attempt already holds the first outcome.
  link(rig, "second");
  EXPECT_EQ(rig.call("wait_for_sign_in"), Outcome::success(R"("first")"));
}

TEST(WaitForSignIn, ANewerWaitCancelsTheOlder) {
  SessionRig rig;
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  auto first = wait_async(rig);
  auto second = wait_async(rig);
  // Attaching a second wait ends the first with a cancellation, and the second still receives the
  // link.
  EXPECT_EQ(first.get(), Outcome::failure("Network error: sign-in cancelled"));
  link(rig, "tok");
  EXPECT_EQ(second.get(), Outcome::success(R"("tok")"));
}

TEST(WaitForSignIn, ANewerAttemptCancelsTheWait) {
  SessionRig rig;
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  auto first = wait_async(rig);
  // A second begin_sign_in cancels the wait on the first attempt, even though no outcome had
  // arrived.
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  EXPECT_EQ(first.get(), Outcome::failure("Network error: sign-in cancelled"));
  auto second = wait_async(rig);
  link(rig, "tok");
  EXPECT_EQ(second.get(), Outcome::success(R"("tok")"));
}

TEST(WaitForSignIn, SignOutLeavesThePendingWait) {
  SessionRig rig;
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  auto f = wait_async(rig);
  // sign_out neither ends the attempt nor cancels its wait, so the later link still signs in.
  ASSERT_TRUE(rig.call("sign_out").ok);
  link(rig, "after-sign-out");
  EXPECT_EQ(f.get(), Outcome::success(R"("after-sign-out")"));
  EXPECT_EQ(rig.store->get_session_token(), "after-sign-out");
}

TEST(WaitForSignIn, ANewSignInDropsTheLastUsersCrmTokens) {
  SessionRig rig;
  ASSERT_TRUE(rig.factory->get_client("loc-1").ok());
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  link(rig, "fake-session-token");
  ASSERT_TRUE(rig.call("wait_for_sign_in").ok);
  // Completing the sign-in empties the factory's held CRM tokens.
  EXPECT_EQ(rig.factory->held_tokens(), 0u);
}

// With no thread to be had the link is handled on the spot, not lost.
TEST(DeepLinkToSignIn, WithoutAThreadTheLinkIsHandledAtOnce) {
  SessionRig rig;
  // Every thread start throws resource_unavailable_try_again, so handle_deep_link must run the
  // link on the calling thread.
  runtime::Pool no_threads(0, std::chrono::seconds(30), 4, [](std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  app::handle_deep_link(rig.state, R"(["kestrovaneinbox://callback?sessionToken=inline"])", no_threads);
  EXPECT_EQ(rig.call("wait_for_sign_in"), Outcome::success(R"("inline")"));
}

TEST(DeepLinkToSignIn, TheWholeRoad) {
  SessionRig rig;
  runtime::Pool pool;
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  auto f = wait_async(rig);
  // The https URL is skipped for the one with the app's scheme, whose bare error key makes the
  // outcome a failure despite the token.
  app::handle_deep_link(rig.state, R"(["https://x.example/","kestrovaneinbox://callback?sessionToken=a%2Bb+c&error"])",
                        pool);
  EXPECT_EQ(f.get(), Outcome::failure(""));  // "error" without "=" is present and empty
  ASSERT_TRUE(rig.call("begin_sign_in").ok);
  auto g = wait_async(rig);
  app::handle_deep_link(rig.state, R"(["kestrovaneinbox://callback?sessionToken=a%2Bb+c"])", pool);
  // a%2Bb+c decodes to "a+b c": %2B is a plus sign, and a bare + is a space.
  EXPECT_EQ(g.get(), Outcome::success(R"("a+b c")"));
}
