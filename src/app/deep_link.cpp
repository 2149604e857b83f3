/*
 * Turns the deep-link event's payload into a sign-in callback for AuthState:
 * parse_deep_link_payload decodes the JSON array and takes the first link of the app's scheme, and
 * handle_deep_link runs handle_sign_in_callback on the pool, or inline when the pool starts no
 * task.
 */
#include "app/deep_link.hpp"

#include <vector>

#include "auth/session.hpp"
#include "auth/state.hpp"
#include "json/json.hpp"
#include "net/url.hpp"

namespace kz::app {

std::optional<SignInCallback> parse_deep_link_payload(std::string_view payload_json) {
  auto links = json::decode<std::vector<std::string>>(payload_json);
  if (!links) return std::nullopt;
  std::vector<net::Url> urls;
  urls.reserve(links->size());
  for (const std::string& text : links.value()) {
    auto url = net::parse_url(text);
    if (!url) return std::nullopt;  // one bad element rejects the whole payload
    urls.push_back(std::move(*url));
  }
  // Every element is parsed before any is used, so an unparsable link anywhere in the array drops
  // the payload, even when a matching link comes before it.
  for (const net::Url& url : urls) {
    if (url.scheme != kDeepLinkScheme) continue;
    SignInCallback cb;
    // A repeated name overwrites the earlier value, and a link without a query gives a callback
    // with neither field.
    for (auto& [name, value] : net::form_decode(url.query.value_or(""))) {
      if (name == "sessionToken") cb.token = std::move(value);
      else if (name == "error") cb.error = std::move(value);
    }
    return cb;
  }
  return std::nullopt;
}

void handle_deep_link(std::string_view payload_json, std::shared_ptr<auth::AuthState> auth, runtime::Pool& pool) {
  if (!auth) return;
  auto cb = parse_deep_link_payload(payload_json);
  if (!cb) return;
  // The task holds its own copy of the callback and a shared owner of AuthState, so it does not
  // depend on this call's lifetime.
  const bool started = pool.spawn(
      [auth, cb = *cb]() mutable { auth::handle_sign_in_callback(*auth, std::move(cb.token), std::move(cb.error)); });
  // No thread to spare: the link is handled here rather than lost.
  if (!started) auth::handle_sign_in_callback(*auth, std::move(cb->token), std::move(cb->error));
}

void handle_deep_link(const runtime::StateRegistry& state, std::string_view payload_json, runtime::Pool& pool) {
  handle_deep_link(payload_json, state.shared<auth::AuthState>(), pool);
}

}  // namespace kz::app
