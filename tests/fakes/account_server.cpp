/*
 * Builds a fake account service by registering handlers on the FakeServer base inside the
 * constructor. The handlers read the copied AccountConfig and build JSON by hand with json_string.
 * The account and token routes first check the bearer header against the session token. The token
 * route counts every token issued with an atomic, so tests can predict each answer with
 * crm_token(id, n).
 */
#include "fakes/account_server.hpp"

#include <atomic>
#include <mutex>

namespace kz::fakes {

namespace {

std::string json_string(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The value of a JSON string member in a small flat object ("" when absent).
std::string member(const std::string& body, const std::string& key) {
  // Searches for the first "key" anywhere in the body, including inside another value, then takes
  // the next quoted string after the colon.
  std::string k = "\"" + key + "\"";
  auto p = body.find(k);
  if (p == std::string::npos) return {};
  p = body.find(':', p + k.size());
  if (p == std::string::npos) return {};
  p = body.find('"', p);
  if (p == std::string::npos) return {};
  std::string out;
  for (++p; p < body.size() && body[p] != '"'; ++p) {
    // An escape keeps the following character as it is, so \" yields " and \n yields n.
    if (body[p] == '\\' && p + 1 < body.size()) ++p;
    out += body[p];
  }
  return out;
}

}  // namespace

// Decodes only complete two-digit hex escapes. "%4", "%g1" and a trailing "%" are copied as
// written.
std::string percent_decode_segment(std::string_view s) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // i + 2 < size makes sure both digits exist: for "%41" (size 3) at i = 0, 2 < 3 holds.
    if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
      out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

FakeAccountServer::FakeAccountServer(AccountConfig config) : config_(std::move(config)) {
  // The whole header must equal "Bearer " followed by the session token. A missing header compares
  // as "" and fails.
  auto authorized = [this](const RecordedRequest& r) {
    return r.header("Authorization").value_or("") == "Bearer " + config_.session_token;
  };
  on("POST", "/auth/request-code", Reply::status_only(204));
  on("POST", "/auth/verify-code", [this](const RecordedRequest& r) {
    // A wrong or absent code gets 401 with a message and no token.
    if (member(r.body, "code") != config_.code) return Reply::json(R"({"message":"invalid code"})", 401);
    return Reply::json("{\"sessionToken\":" + json_string(config_.session_token) + "}");
  });
  on("GET", "/auth/start", [this](const RecordedRequest&) {
    return Reply::json("{\"authorizationUrl\":" + json_string(base_url() + "/browser/sign-in") + "}");
  });
  on("GET", "/browser/sign-in", [this](const RecordedRequest&) {
    Reply r;
    r.content_type = "text/html; charset=utf-8";
    r.body = "<!doctype html><title>Sign in</title><p>Fake account server.</p><p><a href=\"" + callback_link() +
             "\">Return to Kestrovane Inbox</a></p>";
    return r;
  });
  on("POST", "/auth/signout", Reply::status_only(204));
  on("GET", "/api/me", [this, authorized](const RecordedRequest& r) {
    if (!authorized(r)) return Reply::status_only(401);
    std::string email = config_.user_email ? json_string(*config_.user_email) : "null";
    return Reply::json("{\"name\":" + json_string(config_.user_name) + ",\"email\":" + email + "}");
  });
  on("GET", "/api/locations", [this, authorized](const RecordedRequest& r) {
    if (!authorized(r)) return Reply::status_only(401);
    std::string out = "[";
    for (std::size_t i = 0; i < config_.locations.size(); ++i) {
      if (i) out += ',';
      out += "{\"locationId\":" + json_string(config_.locations[i].id) +
             ",\"locationName\":" + json_string(config_.locations[i].name) + "}";
    }
    return Reply::json(out + "]");
  });
  on("GET", "/api/locations/{}/token", [this, authorized](const RecordedRequest& r) {
    if (!authorized(r)) return Reply::status_only(401);
    // Numbered from 1 across all locations, so a second request, for any location, gets n = 2.
    int n = ++issued_;
    // The raw location segment is percent-decoded before it goes into the token.
    std::string id = percent_decode_segment(r.segment(2));
    // The expiry is wall-clock milliseconds plus the configured lifetime, by default 3,600,000 ms.
    return Reply::json("{\"accessToken\":" + json_string(crm_token(id, n)) +
                       ",\"expiresAt\":" + std::to_string(now_ms() + config_.token_lifetime.count()) + "}");
  });
}

// The session token is appended without escaping.
std::string FakeAccountServer::callback_link() const {
  return "kestrovaneinbox://callback?sessionToken=" + config_.session_token;
}

}  // namespace kz::fakes
