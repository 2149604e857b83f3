/*
 * Hands out CRM clients for locations, holding each location's access token together with its
 * monotonic expiry. get_client first drops every held token once the store's session generation
 * has moved on, serves a held token with more than 60 s left, and otherwise fetches one through
 * the session token with mu_ released. After the fetch it re-reads the generation and holds the
 * new token only when the session that requested it is still current. The two helpers turn the
 * server's millisecond wall-clock expiry into a steady_clock instant without overflow.
 */
#include "ghl/client_factory.hpp"

#include <cmath>
#include <limits>

namespace kz::ghl {

// 2^63 is exact as a double, so any value at or beyond it saturates to max; -2^63 is exact too,
// and any value at or below it saturates to min.
std::int64_t saturate_ms(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);  // toward zero
}

std::chrono::steady_clock::time_point expiry_instant(std::int64_t expires_at_ms, std::int64_t now_wall_ms,
                                                     std::chrono::steady_clock::time_point now) {
  using namespace std::chrono;
  if (now_wall_ms < 0) now_wall_ms = 0;
  // remaining = max(0, expires_at - now); with now >= 0 this cannot overflow.
  std::int64_t remaining_ms = expires_at_ms > now_wall_ms ? expires_at_ms - now_wall_ms : 0;
  auto max = steady_clock::time_point::max();
  auto headroom_ns = (max - now).count();  // > 0
  constexpr std::int64_t kNsPerMs = 1000000;
  // Comparing against headroom in whole milliseconds avoids the multiplication overflowing; an
  // already expired token gives remaining 0 and so the instant now.
  if (remaining_ms > headroom_ns / kNsPerMs) return max;
  return now + nanoseconds(remaining_ms * kNsPerMs);
}

Result<LocationToken, GhlError> fetch_location_token(const TokenStore& store, const std::string& location_id) {
  auto seg = path_segment(location_id);
  if (!seg) return err(std::move(seg).error());
  // Receives the generation of the session token that authorize_request put on the request, so the
  // answer can be matched to its session later.
  TokenStore::Session used;
  net::Request req =
      store.authorize_request(store.request(net::Method::Get, "/api/locations/" + seg.value() + "/token"), &used);
  auto r = store.send_json<LocationTokenResponse>(std::move(req));
  if (!r) return err(std::move(r).error());
  return LocationToken{std::move(r->access_token), saturate_ms(r->expires_at), used.generation};
}

GhlClientFactory::GhlClientFactory(std::shared_ptr<TokenStore> store, CrmSettings crm)
    : store_(std::move(store)), crm_(std::move(crm)) {}

Result<GhlClient, GhlError> GhlClientFactory::get_client(const std::string& location_id) {
  using namespace std::chrono;
  // The generation is always read before mu_ is taken, here and in held_tokens, so the store's
  // lock is never held together with mu_.
  std::uint64_t generation = store_->generation();  // the store's lock, alone
  {
    std::lock_guard lock(mu_);
    if (generation > generation_) {
      tokens_.clear();  // another session: no token of the last one is reused
      generation_ = generation;
    }
    auto it = tokens_.find(location_id);
    // A token with 60 s or less left counts as missing and is fetched again.
    if (it != tokens_.end() && it->second.expiry > steady_clock::now() + seconds(60))
      return GhlClient(it->second.access_token, location_id, crm_);
  }
  // Two callers that miss at once both fetch; the later one to store its token overwrites the
  // earlier one.
  auto fetched = fetch_location_token(*store_, location_id);  // no lock held
  if (!fetched) return err(std::move(fetched).error());
  auto now_wall = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  auto expiry = expiry_instant(fetched->expires_at, static_cast<std::int64_t>(now_wall), steady_clock::now());
  std::uint64_t current = store_->generation();  // the session may have changed during the fetch
  {
    std::lock_guard lock(mu_);
    // A session change during the fetch clears the map here too, before the new token is judged
    // against generation_.
    if (current > generation_) {
      tokens_.clear();
      generation_ = current;
    }
    // A token asked for by an earlier session is used for this call only.
    if (fetched->session_generation == generation_) tokens_[location_id] = Entry{fetched->access_token, expiry};
  }
  // The fetched token is returned whether or not it was kept.
  return GhlClient(std::move(fetched->access_token), location_id, crm_);
}

void GhlClientFactory::invalidate_token(const std::string& location_id) {
  std::lock_guard lock(mu_);
  // Erasing a location that holds no token does nothing.
  tokens_.erase(location_id);
}

std::size_t GhlClientFactory::held_tokens() const {
  std::uint64_t current = store_->generation();
  std::lock_guard lock(mu_);
  return current > generation_ ? 0 : tokens_.size();  // the held ones belong to an ended session
}

}  // namespace kz::ghl
