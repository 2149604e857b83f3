#pragma once
// The CRM client core: the request record, the HTTP
// request built from it, the send, the status mapping with the CRM's error
// body, and decoding into the answer record.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ghl/core/error.hpp"
#include "json/json.hpp"
#include "net/http.hpp"
#include "util/limits.hpp"
#include "util/result.hpp"

namespace kz::ghl {

// Where CRM calls go and how they are bounded: a connection that cannot be
// made in 15 s, an exchange that stalls (no byte for 60 s) or that is not over
// in 5 minutes (a server trickling bytes, a slow upload or recording), and an
// answer longer than 64 MiB each fail as Network, so no command hangs on a
// dead or hostile server nor holds an answer without bound.
struct CrmSettings {
  std::string base_url;  // scheme and host, no trailing "/"
  net::ClientOptions http;
  std::chrono::milliseconds connect_timeout{15000};
  std::chrono::seconds stall_timeout{60};
  std::chrono::milliseconds total_timeout{std::chrono::minutes(5)};
  std::size_t max_body = net::kDefaultMaxBody;
};

// The Network text of a CRM exchange that ran past its total deadline.
std::string crm_deadline_text(std::chrono::milliseconds limit);

struct GhlRequest {
  net::Method method = net::Method::Get;
  std::string path;
  std::vector<std::pair<std::string, std::string>> query;
  std::string version = "v3";
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
  std::optional<std::string> content_type;

  // GhlRequest::new: takes the path over.
  static GhlRequest create(net::Method method, std::string path) {
    GhlRequest r;
    r.method = method;
    r.path = std::move(path);
    return r;
  }
  // GhlRequest::from_path: a fixed path, copied.
  static GhlRequest from_path(net::Method method, std::string_view path) { return create(method, std::string(path)); }

  // Appends a query pair (a number goes in as its decimal text).
  GhlRequest& add_query(std::string key, std::string value) {
    query.emplace_back(std::move(key), std::move(value));
    return *this;
  }

  // Writes the record as compact JSON (present keys only, the record's writer)
  // into the body; content_type stays absent, so "application/json" is sent.
  template <class T, class C = json::Codec<T>>
  static Result<GhlRequest, GhlError> with_json_body(GhlRequest request, const T& record) {
    std::string out;
    out.reserve(128);
    json::Writer w{out, true};
    C::write(w, record);
    request.body = std::move(out);
    return request;
  }
};

// One identifier as exactly one percent-encoded path segment (RFC 3986).
// "." and ".." are refused (kind Other): they would leave their segment; so is
// the empty id, which would make an empty one ("/conversations//messages"),
// and one longer than kMaxIdBytes.
Result<std::string, GhlError> path_segment(std::string_view id);
// An identifier sent elsewhere (a query, a form field): only its length is judged.
Result<Unit, GhlError> check_id(std::string_view id);
// A path from a pattern whose every "{}" is replaced by the next id as one
// segment: path_with_ids("/contacts/{}/notes", {contact_id}).
Result<std::string, GhlError> path_with_ids(std::string_view pattern, std::initializer_list<std::string_view> ids);
// The text of a refused identifier (repeating a long one only in part).
std::string refused_identifier_text(std::string_view id);

class GhlClient {
 public:
  GhlClient(std::string access_token, std::string location_id, CrmSettings settings)
      : access_token_(std::move(access_token)),
        location_id_(std::move(location_id)),
        settings_(std::move(settings)),
        http_(settings_.http) {}

  const std::string& access_token() const { return access_token_; }
  const std::string& location_id() const { return location_id_; }
  const CrmSettings& settings() const { return settings_; }
  const net::Client& http() const { return http_; }

 private:
  std::string access_token_;
  std::string location_id_;
  CrmSettings settings_;
  net::Client http_;
};

struct SendResult {
  std::uint16_t status = 0;
  std::string body;
};

// The URL, method, four standard headers in order, extra headers and body.
// Never fails itself: a bad header or URL makes the send fail (Network).
net::Request build_ghl_http_request(const GhlRequest& request, const std::string& access_token,
                                    const CrmSettings& settings);

// Sends and reads the whole body; every status returns here. Network on failure.
Result<SendResult, GhlError> send_ghl_request(const GhlClient& client, const GhlRequest& request);

// 2xx: success; 401, 403, 404, 422, 429 and the rest by the CRM status mapping.
Result<Unit, GhlError> check_status(std::uint16_t status, std::string_view body);

// The CRM error body's message, or the whole body when it is valid UTF-8; a
// long one cut to its first kPeerTextLimit bytes.
std::optional<std::string> error_body_text(std::string_view body);

// The whole body as one T; Decode with the JSON reader's message. An answer
// whose records would take more than the read budget is refused as too large.
template <class T, class C = json::Codec<T>>
Result<T, GhlError> decode_json(std::string_view body) {
  auto r = json::decode<T, C>(body);
  if (!r && r.error().too_large) return err(GhlError::other(std::move(r.error().message)));
  if (!r) return err(GhlError::decode(std::move(r.error().message)));
  return std::move(r).value();
}

// send_ghl_request, check_status, decode_json.
template <class T, class C = json::Codec<T>>
Result<T, GhlError> fetch_json(const GhlClient& client, const GhlRequest& request) {
  auto sent = send_ghl_request(client, request);
  if (!sent) return err(std::move(sent).error());
  auto status = check_status(sent->status, sent->body);
  if (!status) return err(std::move(status).error());
  return decode_json<T, C>(sent->body);
}

}  // namespace kz::ghl
