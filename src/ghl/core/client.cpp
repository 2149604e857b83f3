/*
 * Builds CRM request paths from identifiers, turns a GhlRequest into a net::Request that carries
 * the bearer token and the settings' limits, sends it, and maps the answer's status and error body
 * to GhlError. fetch_json in the header chains send_ghl_request, check_status and decode_json in
 * that order.
 */
#include "ghl/core/client.hpp"

#include "net/url.hpp"
#include "util/text.hpp"

namespace kz::ghl {

// ---- paths -----------------------------------------------------------------

std::string refused_identifier_text(std::string_view id) {
  return "Invalid identifier \"" + echo_prefix(id) + "\": it cannot be used in a request path.";
}

// Only the length is judged, since the id is not placed in a path.
Result<Unit, GhlError> check_id(std::string_view id) {
  if (id.size() > kMaxIdBytes) return err(GhlError::other(refused_identifier_text(id)));
  return Unit{};
}

Result<std::string, GhlError> path_segment(std::string_view id) {
  // Empty, ".", ".." and overlong ids are refused before encoding; every other id is encoded as
  // one segment.
  if (id.empty() || id == "." || id == ".." || id.size() > kMaxIdBytes)
    return err(GhlError::other(refused_identifier_text(id)));
  return net::encode_path_segment(id);
}

// A "{}" with no ids left is copied as it is, and ids beyond the last "{}" are ignored.
Result<std::string, GhlError> path_with_ids(std::string_view pattern, std::initializer_list<std::string_view> ids) {
  std::string out;
  auto next = ids.begin();
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // At the pattern's last character compare sees only one character and so fails; after a match
    // ++i steps over the "}".
    if (pattern.compare(i, 2, "{}") == 0 && next != ids.end()) {
      auto seg = path_segment(*next++);
      // The first refused id ends the build with its error; no partial path is returned.
      if (!seg) return seg;
      out += seg.value();
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// ---- the HTTP request -----------------------------------------------------------

net::Request build_ghl_http_request(const GhlRequest& request, const std::string& access_token,
                                    const CrmSettings& settings) {
  net::Request r;
  r.method = request.method;
  r.url = settings.base_url;
  if (request.path.empty() || request.path.front() != '/') r.url += '/';
  r.url += request.path;
  if (!request.query.empty()) {
    r.url += '?';
    r.url += net::form_encode_pairs(request.query);
  }
  r.headers.push_back({"Authorization", "Bearer " + access_token});
  r.headers.push_back({"Version", request.version});
  r.headers.push_back({"Accept", "application/json"});
  // An explicit content type always wins; otherwise JSON is named only when a body is present, so
  // a bodiless request without one sends no Content-Type.
  if (request.content_type) r.headers.push_back({"Content-Type", *request.content_type});
  else if (request.body) r.headers.push_back({"Content-Type", "application/json"});
  // Extra headers are appended after the four standard ones and do not replace them.
  for (const auto& [name, value] : request.headers) r.headers.push_back({name, value});
  r.body = request.body;
  r.connect_timeout = settings.connect_timeout;
  r.stall_timeout = settings.stall_timeout;
  r.total_timeout = settings.total_timeout;
  r.max_body = settings.max_body;
  return r;
}

std::string crm_deadline_text(std::chrono::milliseconds limit) {
  return "the CRM did not finish answering within " + net::duration_text(limit);
}

Result<SendResult, GhlError> send_ghl_request(const GhlClient& client, const GhlRequest& request) {
  auto r = client.http().perform(build_ghl_http_request(request, client.access_token(), client.settings()));
  if (!r) {
    // A deadline failure is reworded to name the total timeout; every other failure keeps the
    // transport's own message.
    if (r.error().kind == net::FailureKind::Deadline)
      return err(GhlError::network(crm_deadline_text(client.settings().total_timeout)));
    return err(GhlError::network(std::move(r.error().message)));
  }
  return SendResult{static_cast<std::uint16_t>(r->status), std::move(r->body)};
}

// ---- status and error bodies --------------------------------------------------------

namespace {

// `Message`: a JSON string, or an array of strings joined with one blank.
struct MessageCodec {
  template <class Src>
  static void read(Src& src, std::string& out) {
    // A string is taken as it is; an array of strings is joined with single spaces, so ["a","b"]
    // becomes "a b"; any other kind is reported as a type error.
    json::Kind k = src.peek();
    if (k == json::Kind::String) {
      src.take_string(out);
      return;
    }
    if (k != json::Kind::Array) src.invalid_type("a string or a list of strings");
    std::vector<std::string> parts;
    json::ListOf<std::string>::read(src, parts);
    out.clear();
    for (std::size_t i = 0; i < parts.size(); ++i) {
      if (i) out += ' ';
      out += parts[i];
    }
  }
  static void write(json::Writer& w, const std::string& v) { json::Codec<std::string>::write(w, v); }
};

struct ErrorBody {
  std::string message;
};

constexpr auto describe(json::tag<ErrorBody>) {
  return json::record<ErrorBody>("ErrorBody", json::field("message", &ErrorBody::message, MessageCodec{}));
}

}  // namespace

// The decoded message is tried first, then the raw body if it is valid UTF-8; both are capped at
// kPeerTextLimit bytes, and a body that is neither gives no text.
std::optional<std::string> error_body_text(std::string_view body) {
  auto r = json::decode<ErrorBody>(body);
  if (r) return echo_prefix(r->message, kPeerTextLimit);
  if (net::valid_utf8(body)) return echo_prefix(body, kPeerTextLimit);
  return std::nullopt;
}

Result<Unit, GhlError> check_status(std::uint16_t status, std::string_view body) {
  // Any 2xx is success without looking at the body.
  if (status >= 200 && status <= 299) return Unit{};
  switch (status) {
    case 401: return err(GhlError::unauthorized());
    case 403: return err(GhlError::forbidden());
    case 404: return err(GhlError::not_found());
    case 422: return err(GhlError::validation(error_body_text(body)));
    case 429: return err(GhlError::rate_limited());
    // Every other status, 3xx and 5xx included, becomes Api with the status and whatever error
    // text the body yields.
    default: return err(GhlError::api(status, error_body_text(body)));
  }
}

}  // namespace kz::ghl
