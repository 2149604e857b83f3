/*
 * Implements the account commands on the shared TokenStore: each builds a request, authorizes it
 * where the endpoint needs the session, sends it and converts the reply. Browser sign-in is split
 * into steps: begin_sign_in registers an attempt and opens the browser, the deep link delivers the
 * outcome through handle_sign_in_callback, and wait_for_sign_in collects it and stores the token.
 */
#include "auth/session.hpp"

#include "net/url.hpp"

namespace kz::auth {

using ghl::TokenStore;
using net::Method;

Result<Unit, GhlError> request_sign_in_code(AuthState& auth, const std::string& email) {
  TokenStore& store = auth.token_store();
  // Requesting a code needs no session, so this request is not authorized.
  net::Request req = store.with_timeout(store.request(Method::Post, "/auth/request-code"));
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = json::to_body(SignInCodeRequest{email});
  auto r = store.send(std::move(req), false);
  if (!r) return err(std::move(r).error());
  return Unit{};
}

Result<std::string, GhlError> verify_sign_in_code(AuthState& auth, const std::string& email, const std::string& code) {
  TokenStore& store = auth.token_store();
  net::Request req = store.with_timeout(store.request(Method::Post, "/auth/verify-code"));
  req.headers.push_back({"Content-Type", "application/json"});
  req.body = json::to_body(VerifyCodeRequest{email, code});
  auto r = store.send_json<SignInTokenResponse>(std::move(req));
  if (!r) return err(std::move(r).error());
  // The token is stored before it is returned, so later authorized requests use it even if the
  // caller drops the result.
  store.set_session_token(r->session_token);
  return std::move(r->session_token);
}

Result<Unit, GhlError> begin_sign_in(runtime::AppHandle& app, AuthState& auth) {
  TokenStore& store = auth.token_store();
  auto r = store.send_json<SignInStartResponse>(store.authorize_request(store.request(Method::Get, "/auth/start")));
  if (!r) return err(std::move(r).error());
  auto url = net::parse_url(r->authorization_url);
  // An address that does not parse, or is neither secure nor loopback, is refused before any
  // attempt exists, so there is nothing to abandon.
  if (!url || !net::is_secure_or_loopback(*url)) return err(GhlError::other(kUnsafeSignInUrlText));
  // The attempt exists before the browser opens, so a link that comes back
  // at once finds it.
  std::uint64_t attempt = auth.begin_attempt();
  auto opened = app.open_url(r->authorization_url);
  if (!opened) {
    auth.abandon_attempt(attempt);
    return err(GhlError::other(std::move(opened).error()));
  }
  return Unit{};
}

Result<std::string, GhlError> wait_for_sign_in(AuthState& auth) {
  auto outcome = auth.wait_for_outcome();
  if (!outcome) return err(std::move(outcome).error());
  auth.token_store().set_session_token(outcome.value());
  return std::move(outcome).value();
}

// Signed in means only that a token is stored; the server is not asked.
AuthStatus get_auth_state(AuthState& auth) { return {auth.token_store().get_session_token().has_value()}; }

void restore_session(AuthState& auth, std::string token) { auth.token_store().set_session_token(std::move(token)); }

void sign_out(AuthState& auth) {
  TokenStore& store = auth.token_store();
  (void)store.send(store.authorize_request(store.request(Method::Post, "/auth/signout")), false);
  store.set_session_token(std::nullopt);
}

Result<MeResponse, GhlError> get_me(AuthState& auth) {
  TokenStore& store = auth.token_store();
  return store.send_json<MeResponse>(store.authorize_request(store.request(Method::Get, "/api/me")));
}

Result<std::vector<Location>, GhlError> list_locations(AuthState& auth) {
  TokenStore& store = auth.token_store();
  return store.send_json<std::vector<Location>>(store.authorize_request(store.request(Method::Get, "/api/locations")));
}

void handle_sign_in_callback(AuthState& auth, std::optional<std::string> token, std::optional<std::string> error) {
  // deliver checks again under its lock, so a callback that arrives after the attempt has ended is
  // dropped either way.
  if (!auth.attempt_pending()) return;  // nobody began a sign-in: dropped
  if (error) {
    (void)auth.deliver(err(GhlError::other(std::move(*error))));
  } else if (token && !token->empty()) {
    (void)auth.deliver(std::move(*token));
  } else {
    (void)auth.deliver(err(GhlError::other(kMissingTokenText)));
  }
}

}  // namespace kz::auth
