#pragma once
// TokenStore: the account-server connection. Its base URL, one
// HTTP client for every account-server request, and the session token behind
// a lock. Also the account-server request pattern.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ghl/core/error.hpp"
#include "json/json.hpp"
#include "net/http.hpp"
#include "util/result.hpp"

namespace kz::ghl {

struct AccountSettings {
  // The total time-out of every account-server request.
  std::chrono::milliseconds timeout{15000};
  net::ClientOptions http;  // the client's defaults: redirects up to 10
};

// The fixed description of an account-server body that cannot be read or
// decoded (the JSON reader's detail is not passed on).
inline constexpr std::string_view kDecodeBodyText = "error decoding response body";

class TokenStore {
 public:
  explicit TokenStore(std::string account_base_url, std::optional<std::string> initial_token = std::nullopt,
                      AccountSettings settings = {});

  const std::string& account_base_url() const { return base_url_; }
  const net::Client& account_client() const { return client_; }
  const AccountSettings& settings() const { return settings_; }

  std::optional<std::string> get_session_token() const;
  // Replaces the token (absent clears it). Every call starts a new session
  // generation, which empties the per-location CRM tokens (GhlClientFactory).
  void set_session_token(std::optional<std::string> token);

  struct Session {
    std::optional<std::string> token;
    std::uint64_t generation = 0;
  };
  Session session() const;  // token and generation, copied together
  std::uint64_t generation() const;

  // A request with method and URL (base followed by the path, which begins with "/").
  net::Request request(net::Method method, std::string_view path) const;
  // The total time-out, then "Authorization: Bearer <token>" when
  // a token is held. `used` receives the session the header was taken from.
  net::Request authorize_request(net::Request request, Session* used = nullptr) const;
  // The time-out alone (the two e-mail code requests).
  net::Request with_timeout(net::Request request) const;

  // The request pattern, steps 2 and 3: sends; a failure before the answer
  // head is Network; a status outside 2xx is Api with no text (the body is
  // not read). With want_body false no body is read at all.
  Result<net::Response, GhlError> send(net::Request request, bool want_body) const;

  // A failed exchange as the request pattern reports it. The deadline is
  // Network with the HTTP client's own text wherever it falls, in the body
  // too: a slow server is not a body that does not decode.
  static GhlError failure_error(net::Failure failure);

  // The whole pattern for an endpoint with a reply record T.
  template <class T, class C = json::Codec<T>>
  Result<T, GhlError> send_json(net::Request request) const {
    request.read_body = net::ReadBody::OnSuccess;
    auto r = client_.perform(request);
    if (!r) return err(failure_error(std::move(r).error()));
    if (r->status < 200 || r->status > 299)
      return err(GhlError::api(static_cast<std::uint16_t>(r->status), std::nullopt));
    auto decoded = json::decode<T, C>(r->body);
    if (!decoded) return err(GhlError::decode(std::string(kDecodeBodyText)));
    return std::move(decoded).value();
  }

 private:
  std::string base_url_;
  AccountSettings settings_;
  net::Client client_;
  mutable std::mutex mu_;
  std::optional<std::string> token_;
  std::uint64_t generation_ = 0;
};

}  // namespace kz::ghl
