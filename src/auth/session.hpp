#pragma once
// The account session's commands and the browser
// sign-in callback. Each gives its result or a GhlError whose
// display text the command answers with.

#include <optional>
#include <string>
#include <vector>

#include "auth/state.hpp"
#include "ghl/core/error.hpp"
#include "json/record.hpp"
#include "runtime/app_handle.hpp"
#include "util/result.hpp"

namespace kz::auth {

// ---- records -------------------------------------------------------------------

struct SignInCodeRequest {
  std::string email;
};
struct VerifyCodeRequest {
  std::string email;
  std::string code;
};
struct SignInTokenResponse {
  std::string session_token;
};
struct SignInStartResponse {
  std::string authorization_url;
};
struct AuthStatus {
  bool signed_in = false;
  bool operator==(const AuthStatus&) const = default;
};
struct MeResponse {
  std::string name;
  std::optional<std::string> email;
  bool operator==(const MeResponse&) const = default;
};
struct Location {
  std::string location_id;
  std::string location_name;
  bool operator==(const Location&) const = default;
};

constexpr auto describe(json::tag<SignInCodeRequest>) {
  return json::record<SignInCodeRequest>("SignInCodeRequest", json::field("email", &SignInCodeRequest::email));
}
constexpr auto describe(json::tag<VerifyCodeRequest>) {
  return json::record<VerifyCodeRequest>("VerifyCodeRequest", json::field("email", &VerifyCodeRequest::email),
                                         json::field("code", &VerifyCodeRequest::code));
}
constexpr auto describe(json::tag<SignInTokenResponse>) {
  return json::record<SignInTokenResponse>("SignInTokenResponse",
                                           json::field("sessionToken", &SignInTokenResponse::session_token));
}
constexpr auto describe(json::tag<SignInStartResponse>) {
  return json::record<SignInStartResponse>("SignInStartResponse",
                                           json::field("authorizationUrl", &SignInStartResponse::authorization_url));
}
constexpr auto describe(json::tag<AuthStatus>) {
  return json::record<AuthStatus>("AuthStatus", json::field("signedIn", &AuthStatus::signed_in));
}
constexpr auto describe(json::tag<MeResponse>) {
  return json::record<MeResponse>("MeResponse", json::field("name", &MeResponse::name),
                                  json::field("email", &MeResponse::email));
}
constexpr auto describe(json::tag<Location>) {
  return json::record<Location>("Location", json::field("locationId", &Location::location_id),
                                json::field("locationName", &Location::location_name));
}

// ---- commands --------------------------------------------------------------------

Result<Unit, GhlError> request_sign_in_code(AuthState& auth, const std::string& email);
Result<std::string, GhlError> verify_sign_in_code(AuthState& auth, const std::string& email, const std::string& code);

// Asks the account server where the sign-in starts, creates the pending
// attempt and opens the address in the browser (only an absolute https URL,
// or http to loopback). A failure to open removes the attempt again and
// fails with the opener's text.
Result<Unit, GhlError> begin_sign_in(runtime::AppHandle& app, AuthState& auth);
// Waits for the pending attempt's outcome and stores the token it brings.
Result<std::string, GhlError> wait_for_sign_in(AuthState& auth);

AuthStatus get_auth_state(AuthState& auth);
void restore_session(AuthState& auth, std::string token);
void sign_out(AuthState& auth);

Result<MeResponse, GhlError> get_me(AuthState& auth);
Result<std::vector<Location>, GhlError> list_locations(AuthState& auth);

// The deep link's outcome for the pending attempt: an error text (even
// empty) wins; else a non-empty token; else "callback missing sessionToken".
// Dropped when no attempt is pending or the attempt has its outcome.
// Nothing is logged: the link, the token and the error text stay private.
void handle_sign_in_callback(AuthState& auth, std::optional<std::string> token, std::optional<std::string> error);

inline constexpr const char* kMissingTokenText = "callback missing sessionToken";
inline constexpr const char* kUnsafeSignInUrlText =
    "The sign-in address from the account server is not a secure web address.";

}  // namespace kz::auth
