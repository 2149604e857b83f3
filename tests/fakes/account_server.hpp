#pragma once
// The fake account server: sign-in by e-mail code and through the browser,
// sign-out, account details, locations and per-location CRM tokens, with the
// session, account and token routes. Every route can be scripted over with
// FakeServer::on (the route registered last wins).

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes/fake_server.hpp"

namespace kz::fakes {

struct FakeLocation {
  std::string id;
  std::string name;
};

struct AccountConfig {
  std::string code = "123456";                       // the one code accepted, for any e-mail
  std::string session_token = "fake-session-token";  // handed out and accepted as bearer
  std::string user_name = "Demo User";
  std::optional<std::string> user_email = "demo@example.com";
  std::vector<FakeLocation> locations = {{"loc-1", "First Location"}, {"loc-2", "Second Location"}};
  std::chrono::milliseconds token_lifetime = std::chrono::hours(1);
};

class FakeAccountServer : public FakeServer {
 public:
  explicit FakeAccountServer(AccountConfig config = {});

  const AccountConfig& config() const { return config_; }
  // The deep link the browser page leads to.
  std::string callback_link() const;
  // Requests for location tokens (any location, or one raw path segment).
  std::size_t token_requests() const { return count("GET", "/api/locations/{}/token"); }
  std::size_t token_requests(const std::string& raw_segment) const {
    return count("GET", "/api/locations/" + raw_segment + "/token");
  }
  // The access token the n-th token answer (from 1) carries for a location.
  static std::string crm_token(const std::string& location_id, int n) {
    return "crm-" + location_id + "-" + std::to_string(n);
  }

 private:
  AccountConfig config_;
  std::atomic<int> issued_{0};
};

// "%41" -> "A"; for reading raw path segments.
std::string percent_decode_segment(std::string_view s);

}  // namespace kz::fakes
