#pragma once
// GhlClientFactory: the per-location CRM access tokens
// and the CRM client of one call.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "ghl/core/client.hpp"
#include "ghl/core/error.hpp"
#include "ghl/token_store.hpp"
#include "util/result.hpp"

namespace kz::ghl {

// The account server's answer to the token request.
struct LocationTokenResponse {
  std::string access_token;
  double expires_at = 0;  // ms since the Unix epoch
};
constexpr auto describe(json::tag<LocationTokenResponse>) {
  return json::record<LocationTokenResponse>("LocationTokenResponse",
                                             json::field("accessToken", &LocationTokenResponse::access_token),
                                             json::field("expiresAt", &LocationTokenResponse::expires_at));
}

struct LocationToken {
  std::string access_token;
  std::int64_t expires_at = 0;           // truncated toward zero, saturating
  std::uint64_t session_generation = 0;  // the session whose token asked for it
};

// GET base + "/api/locations/{id}/token" through authorize_request.
Result<LocationToken, GhlError> fetch_location_token(const TokenStore& store, const std::string& location_id);

// expiresAt as a 64-bit integer: toward zero, saturating (NaN gives 0).
std::int64_t saturate_ms(double expires_at);
// The monotonic instant at which a token that expires at `expires_at_ms`
// (wall clock) stops being valid, saturating at the clock's end. A wall
// clock before 1970 counts as 0.
std::chrono::steady_clock::time_point expiry_instant(std::int64_t expires_at_ms, std::int64_t now_wall_ms,
                                                     std::chrono::steady_clock::time_point now);

class GhlClientFactory {
 public:
  GhlClientFactory(std::shared_ptr<TokenStore> store, CrmSettings crm);

  // A new client for the location: the held token while more than 60 s of
  // it remain, else a freshly fetched one. No lock is held across the fetch.
  // The held tokens belong to one session: when the session token changes
  // or is cleared, they are all dropped before the next lookup.
  Result<GhlClient, GhlError> get_client(const std::string& location_id);
  // Drops the location's token; the next get_client fetches anew.
  void invalidate_token(const std::string& location_id);

  const std::shared_ptr<TokenStore>& token_store() const { return store_; }
  const CrmSettings& crm_settings() const { return crm_; }
  std::size_t held_tokens() const;

 private:
  struct Entry {
    std::string access_token;
    std::chrono::steady_clock::time_point expiry;
  };
  std::shared_ptr<TokenStore> store_;
  CrmSettings crm_;
  mutable std::mutex mu_;
  std::map<std::string, Entry> tokens_;
  std::uint64_t generation_ = 0;  // the session the held tokens belong to
};

// Forwards to get_client.
inline Result<GhlClient, GhlError> client_for_location(GhlClientFactory& factory, const std::string& location_id) {
  return factory.get_client(location_id);
}

}  // namespace kz::ghl
