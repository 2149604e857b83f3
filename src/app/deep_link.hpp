#pragma once
// The deep-link handler: subscribed by the setup hook to the
// event "deep-link://new-url", whose payload is a JSON array of URL texts.
// It takes the first link of the scheme "kestrovaneinbox", reads the query's
// "sessionToken" and "error" values and starts handle_sign_in_callback as a
// task. A malformed payload, or one without a link of the scheme, is dropped
// silently. Nothing is logged.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/pool.hpp"
#include "runtime/state.hpp"

namespace kz::auth {
class AuthState;
}

namespace kz::app {

inline constexpr std::string_view kDeepLinkScheme = "kestrovaneinbox";

// What one payload asks for: nullopt when it is dropped.
struct SignInCallback {
  std::optional<std::string> token;
  std::optional<std::string> error;
  bool operator==(const SignInCallback&) const = default;
};
std::optional<SignInCallback> parse_deep_link_payload(std::string_view payload_json);

// Parses the payload and starts the callback on the pool (the local one:
// the callback only hands the outcome to the waiting sign-in); returns at once.
void handle_deep_link(std::string_view payload_json, std::shared_ptr<auth::AuthState> auth,
                      runtime::Pool& pool = runtime::local_pool());
// The same, with AuthState taken from the managed state.
void handle_deep_link(const runtime::StateRegistry& state, std::string_view payload_json,
                      runtime::Pool& pool = runtime::local_pool());

}  // namespace kz::app
