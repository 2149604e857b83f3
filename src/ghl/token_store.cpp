/*
 * Holds the account-server connection: a base URL, one HTTP client, and a session token with a
 * generation counter, the last two guarded by one mutex. A request is built by request, stamped
 * with the time-out and bearer token by authorize_request, then sent by send or send_json. These
 * turn client failures and statuses outside 2xx into GhlError values.
 */
#include "ghl/token_store.hpp"

namespace kz::ghl {

TokenStore::TokenStore(std::string account_base_url, std::optional<std::string> initial_token, AccountSettings settings)
    : base_url_(std::move(account_base_url)),
      settings_(std::move(settings)),
      client_(settings_.http),
      token_(std::move(initial_token)) {}

std::optional<std::string> TokenStore::get_session_token() const {
  std::lock_guard lock(mu_);
  return token_;
}

void TokenStore::set_session_token(std::optional<std::string> token) {
  std::lock_guard lock(mu_);
  token_ = std::move(token);
  // The generation rises even when the same token is set again, so a holder of an older Session
  // can tell that its token was replaced.
  ++generation_;
}

TokenStore::Session TokenStore::session() const {
  std::lock_guard lock(mu_);
  return {token_, generation_};
}

std::uint64_t TokenStore::generation() const {
  std::lock_guard lock(mu_);
  return generation_;
}

net::Request TokenStore::request(net::Method method, std::string_view path) const {
  net::Request r;
  r.method = method;
  r.url = base_url_;
  r.url += path;
  return r;
}

net::Request TokenStore::with_timeout(net::Request request) const {
  request.total_timeout = settings_.timeout;
  return request;
}

net::Request TokenStore::authorize_request(net::Request request, Session* used) const {
  request.total_timeout = settings_.timeout;
  Session s = session();  // copied under the lock; the lock is released here
  if (s.token) request.headers.push_back({"Authorization", "Bearer " + *s.token});
  if (used) *used = std::move(s);
  return request;
}

GhlError TokenStore::failure_error(net::Failure f) {
  // Order matters here. A deadline is Network even after a 2xx head. Any other failure after a 2xx
  // head is reported as an undecodable body, for example a connection dropped partway through a
  // 200 body.
  if (f.kind == net::FailureKind::Deadline || !f.head_received) return GhlError::network(std::move(f.message));
  if (f.status < 200 || f.status > 299) return GhlError::api(static_cast<std::uint16_t>(f.status), std::nullopt);
  return GhlError::decode(std::string(kDecodeBodyText));
}

Result<net::Response, GhlError> TokenStore::send(net::Request request, bool want_body) const {
  request.read_body = want_body ? net::ReadBody::OnSuccess : net::ReadBody::Never;
  auto r = client_.perform(request);
  if (!r) {
    // A failure after a 2xx head while reading a body nobody looks at is no failure.
    if (r.error().head_received && r.error().status >= 200 && r.error().status <= 299 && !want_body)
      return net::Response{r.error().status, {}, {}};
    return err(failure_error(std::move(r).error()));
  }
  // Only a completed exchange reaches this check; its body was read only on success, so an Api
  // error carries no text.
  if (r->status < 200 || r->status > 299)
    return err(GhlError::api(static_cast<std::uint16_t>(r->status), std::nullopt));
  return std::move(r).value();
}

}  // namespace kz::ghl
