// The CRM client core: request building, the wire, status mapping, error
// bodies and decoding.

#include "ghl/core/client.hpp"

#include <gtest/gtest.h>

#include "fakes/fake_server.hpp"
#include "ghl/services/contacts/meta.hpp"

using namespace kz;
using namespace kz::ghl;
using fakes::FakeServer;
using fakes::Reply;

namespace {

// Only base_url is set; every other setting keeps its CrmSettings default.
CrmSettings crm(std::string base = "https://crm.example") {
  CrmSettings s;
  s.base_url = std::move(base);
  return s;
}

// Header names in sending order, duplicates included, so tests can check both order and
// repetition.
std::vector<std::string> names(const net::Request& r) {
  std::vector<std::string> out;
  for (auto& h : r.headers) out.push_back(h.name);
  return out;
}

// A minimal record with two optional fields, used to see how absent values are written.
struct Probe {
  std::optional<std::string> name;
  std::optional<std::int64_t> n;
  bool operator==(const Probe&) const = default;
};
// Registers Probe's JSON shape: the record name "Probe" for error texts, and the keys "name" and
// "n" bound to their members.
constexpr auto describe(json::tag<Probe>) {
  return json::record<Probe>("Probe", json::field("name", &Probe::name), json::field("n", &Probe::n));
}

}  // namespace

// Both constructors start with no query, headers, body or content type, and with version "v3".
// from_path keeps the method and path it is given.
TEST(GhlRequest, Constructors) {
  auto a = GhlRequest::create(net::Method::Get, "/x");
  auto b = GhlRequest::from_path(net::Method::Post, "/conversations/search");
  for (auto* r : {&a, &b}) {
    EXPECT_TRUE(r->query.empty());
    EXPECT_EQ(r->version, "v3");
    EXPECT_TRUE(r->headers.empty());
    EXPECT_FALSE(r->body);
    EXPECT_FALSE(r->content_type);
  }
  EXPECT_EQ(b.path, "/conversations/search");
  EXPECT_EQ(b.method, net::Method::Post);
}

// The absent n is left out rather than written as null, with no spaces. content_type stays unset
// because the build step adds the JSON type for any body. An all-empty Probe gives "{}".
TEST(GhlRequest, WithJsonBodyWritesPresentKeysCompactly) {
  Probe p{"a b", std::nullopt};
  auto r = GhlRequest::with_json_body(GhlRequest::create(net::Method::Post, "/p"), p);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->body.value(), R"({"name":"a b"})");
  EXPECT_FALSE(r->content_type);
  auto empty = GhlRequest::with_json_body(GhlRequest::create(net::Method::Post, "/p"), Probe{});
  EXPECT_EQ(empty->body.value(), "{}");
}

// A leading slash is optional, and an empty path gives the root. Query pairs keep insertion order,
// including repeated keys and empty values. Values are form-encoded: a space becomes '+', '&'
// becomes %26, each UTF-8 byte of é is escaped on its own, and '~' is escaped in queries even
// though path segments leave it bare.
TEST(BuildHttpRequest, PathsAndQueries) {
  struct {
    std::string path;
    std::vector<std::pair<std::string, std::string>> query;
    std::string url;
  } cases[] = {
      {"conversations/search", {}, "https://crm.example/conversations/search"},
      {"/conversations/search", {}, "https://crm.example/conversations/search"},
      {"", {}, "https://crm.example/"},
      {"/s", {{"query", "a b&c"}, {"limit", "20"}}, "https://crm.example/s?query=a+b%26c&limit=20"},
      {"/s", {{"limit", "20"}, {"query", "a b&c"}}, "https://crm.example/s?limit=20&query=a+b%26c"},
      {"/s", {{"q", "é"}, {"t", "~"}}, "https://crm.example/s?q=%C3%A9&t=%7E"},
      {"/s", {{"k", ""}, {"k", "2"}}, "https://crm.example/s?k=&k=2"},
  };
  for (auto& c : cases) {
    auto req = GhlRequest::create(net::Method::Get, c.path);
    req.query = c.query;
    EXPECT_EQ(build_ghl_http_request(req, "t", crm()).url, c.url) << c.path;
  }
}

// Authorization, Version and Accept always come first, in that order. Content-Type follows only
// when there is a body or an explicit type, and an explicit type wins over JSON even with no body.
// Caller headers go after these and do not replace them, so Accept appears twice. An empty token
// still gives "Bearer ".
TEST(BuildHttpRequest, HeadersInOrder) {
  using V = std::vector<std::string>;
  auto get = GhlRequest::create(net::Method::Get, "/x");
  auto r = build_ghl_http_request(get, "tok", crm());
  EXPECT_EQ(names(r), (V{"Authorization", "Version", "Accept"}));
  EXPECT_EQ(r.headers[0].value, "Bearer tok");
  EXPECT_EQ(r.headers[1].value, "v3");
  EXPECT_EQ(r.headers[2].value, "application/json");
  EXPECT_FALSE(r.body);

  auto with_body = get;
  with_body.body = "{}";
  r = build_ghl_http_request(with_body, "tok", crm());
  EXPECT_EQ(names(r), (V{"Authorization", "Version", "Accept", "Content-Type"}));
  EXPECT_EQ(r.headers[3].value, "application/json");
  EXPECT_EQ(r.body.value(), "{}");

  auto typed = get;
  typed.content_type = "multipart/form-data; boundary=b";
  r = build_ghl_http_request(typed, "tok", crm());
  EXPECT_EQ(r.headers[3].value, "multipart/form-data; boundary=b");
  EXPECT_FALSE(r.body);

  auto extra = get;
  extra.headers = {{"Accept", "text/plain"}, {"X-A", "1"}};
  r = build_ghl_http_request(extra, "", crm());
  EXPECT_EQ(names(r), (V{"Authorization", "Version", "Accept", "Accept", "X-A"}));
  EXPECT_EQ(r.headers[0].value, "Bearer ");
  EXPECT_EQ(r.headers[3].value, "text/plain");

  // CRM calls are bounded: connect 15 s, stall 60 s, 5 minutes in all, 64 MiB of answer.
  EXPECT_EQ(r.total_timeout, std::chrono::minutes(5));
  EXPECT_EQ(r.connect_timeout, std::chrono::seconds(15));
  EXPECT_EQ(r.stall_timeout, std::chrono::seconds(60));
  // 64 << 20 is 67,108,864 bytes.
  EXPECT_EQ(r.max_body, std::size_t{64} << 20);
}

// Each {} takes one id, with /, ?, space and # percent-encoded so an id cannot add segments, a
// query or a fragment. The unreserved "-._~" pass through. The ids ".", ".." and "" are refused as
// an Other error before any request is built, but "..." is allowed.
TEST(PathSegments, IdsGoInAsOneSegment) {
  EXPECT_EQ(path_with_ids("/contacts/{}/notes", {"a/b?c d#"}).value(), "/contacts/a%2Fb%3Fc%20d%23/notes");
  EXPECT_EQ(path_with_ids("/x/{}/y/{}", {"abc123", "Z-._~"}).value(), "/x/abc123/y/Z-._~");
  EXPECT_EQ(path_with_ids("/x/{}", {"..."}).value(), "/x/...");
  for (const char* bad : {".", "..", ""}) {
    auto r = path_with_ids("/contacts/{}", {bad});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, GhlError::Kind::Other);
    EXPECT_EQ(r.error(), GhlError::other(refused_identifier_text(bad)));
  }
}

// Any 2xx status passes whatever its body, while 101 and 300 are api errors. 401, 403, 404 and 429
// map to fixed kinds and ignore the body. For 422 and other statuses, a string message is taken as
// is and an array of strings is joined with spaces, even a bare array. Anything else, such as a
// number, a mixed array, a repeated key or text after the JSON, keeps the raw body. A body that is
// not valid UTF-8 leaves no text, and an empty array gives "".
TEST(CheckStatus, Table) {
  struct {
    int status;
    std::string body;
    std::optional<GhlError> error;
  } cases[] = {
      {200, "", std::nullopt},
      {299, "x", std::nullopt},
      {204, "", std::nullopt},
      {300, "", GhlError::api(300, "")},
      {401, R"({"message":"expired"})", GhlError::unauthorized()},
      {403, "", GhlError::forbidden()},
      {404, "nope", GhlError::not_found()},
      {429, "", GhlError::rate_limited()},
      {422, R"({"message":["a","b"]})", GhlError::validation("a b")},
      {422, R"({"message":"bad","extra":1})", GhlError::validation("bad")},
      {422, R"({"message":1})", GhlError::validation(R"({"message":1})")},
      {422, R"({"error":"x"})", GhlError::validation(R"({"error":"x"})")},
      {422, R"(["only"])", GhlError::validation("only")},
      {422, R"({"message":"a","message":"b"})", GhlError::validation(R"({"message":"a","message":"b"})")},
      {422, "\xff", GhlError::validation(std::nullopt)},
      {500, "", GhlError::api(500, "")},
      {500, "\xff\xfe", GhlError::api(500, std::nullopt)},
      {400, R"({"message":[]})", GhlError::api(400, "")},
      {400, R"({"message":["a",1]})", GhlError::api(400, R"({"message":["a",1]})")},
      {400, R"( {"message":"m"} )", GhlError::api(400, "m")},
      {400, R"({"message":"m"} x)", GhlError::api(400, R"({"message":"m"} x)")},
      {101, "", GhlError::api(101, "")},
      {503, "<html>down</html>", GhlError::api(503, "<html>down</html>")},
  };
  for (auto& c : cases) {
    auto r = check_status(static_cast<std::uint16_t>(c.status), c.body);
    if (!c.error) {
      EXPECT_TRUE(r.ok()) << c.status;
      continue;
    }
    ASSERT_FALSE(r.ok()) << c.status << " " << c.body;
    EXPECT_EQ(r.error(), *c.error) << c.status << " " << c.body;
  }
  // Absent text prints as "no body", while empty text prints nothing after the colon.
  EXPECT_EQ(ghl_error_text(check_status(500, "\xff").error()), "HTTP 500: no body");
  EXPECT_EQ(ghl_error_text(check_status(500, "").error()), "HTTP 500: ");
}

// decode_json reports any decoder failure as a Decode error carrying the decoder's message.
// Whitespace around the JSON, including CR, LF and tab, is accepted.
TEST(DecodeJson, Table) {
  struct {
    std::string body;
    bool ok;
    std::string message;
  } cases[] = {
      {R"({"total":1})", true, ""},
      {" {\"total\":1}\r\n\t ", true, ""},
      {"", false, "EOF while parsing a value at line 1 column 0"},
      {"{}{}", false, "trailing characters at line 1 column 3"},
      {R"({"total":"x"})", false, "invalid type: string \"x\", expected i64 at line 1 column 12"},
      {R"({"total":1,"total":2})", false, "duplicate field `total` at line 1 column 19"},
  };
  for (auto& c : cases) {
    auto r = decode_json<GhlMeta>(c.body);
    EXPECT_EQ(r.ok(), c.ok) << c.body;
    if (!r.ok()) {
      EXPECT_EQ(r.error().kind, GhlError::Kind::Decode);
      EXPECT_EQ(r.error().text.value_or(""), c.message) << c.body;
    }
  }
}

// A path given without a slash gets one. Host and Content-Length are dropped from the check
// because the transport adds them, leaving the four headers the builder chose in its order.
TEST(SendGhlRequest, WhatTheCrmReceives) {
  FakeServer srv;
  srv.on("POST", "/conversations/search", Reply::json(R"({"total":3})"));
  GhlClient client("tok", "loc", crm(srv.base_url()));
  auto req = GhlRequest::from_path(net::Method::Post, "conversations/search");
  req.add_query("query", "a b&c").add_query("limit", "20");
  req.body = R"({"x":1})";
  auto r = fetch_json<GhlMeta>(client, req);
  ASSERT_TRUE(r.ok()) << ghl_error_text(r.error());
  EXPECT_EQ(r->total, 3);
  auto got = srv.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, "/conversations/search?query=a+b%26c&limit=20");
  std::vector<std::string> n;
  for (auto& h : got[0].headers)
    if (h.name != "Host" && h.name != "Content-Length") n.push_back(h.name);
  EXPECT_EQ(n, (std::vector<std::string>{"Authorization", "Version", "Accept", "Content-Type"}));
  EXPECT_EQ(*got[0].header("Authorization"), "Bearer tok");
  EXPECT_EQ(got[0].body, R"({"x":1})");
}

// send_ghl_request hands back the 422 answer as a success with its status. Only fetch_json judges
// the status and decodes, so the same reply becomes validation("nope") and an empty 200 body
// becomes a Decode error.
TEST(SendGhlRequest, StatusesAndBodiesReturnUnjudged) {
  FakeServer srv;
  srv.on("GET", "/e", Reply::json(R"({"message":"nope"})", 422));
  GhlClient client("tok", "loc", crm(srv.base_url()));
  auto sent = send_ghl_request(client, GhlRequest::create(net::Method::Get, "/e"));
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(sent->status, 422);
  auto r = fetch_json<GhlMeta>(client, GhlRequest::create(net::Method::Get, "/e"));
  EXPECT_EQ(r.error(), GhlError::validation("nope"));
  srv.on("GET", "/empty", Reply::json(""));
  auto empty = fetch_json<GhlMeta>(client, GhlRequest::create(net::Method::Get, "/empty"));
  EXPECT_EQ(empty.error().kind, GhlError::Kind::Decode);
}

// A token with CR, LF or another control byte, or a caller header with a line break, is refused as
// a Network error. The empty request log shows nothing reached the server.
TEST(SendGhlRequest, TokenWithLineBreakIsNeverSent) {
  FakeServer srv;
  srv.on("GET", "/x", Reply::json("{}"));
  for (const char* tok : {"a\nb", "a\rb", "a\x01"}) {
    GhlClient client(tok, "loc", crm(srv.base_url()));
    auto r = send_ghl_request(client, GhlRequest::create(net::Method::Get, "/x"));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, GhlError::Kind::Network);
  }
  auto extra = GhlRequest::create(net::Method::Get, "/x");
  extra.headers = {{"X-Bad", "v\nInjected: 1"}};
  EXPECT_EQ(send_ghl_request(GhlClient("t", "l", crm(srv.base_url())), extra).error().kind, GhlError::Kind::Network);
  EXPECT_TRUE(srv.requests().empty());
}

// A server that trickles one byte at a time never stalls; the total deadline
// ends it. An answer past the size bound is refused whole.
TEST(SendGhlRequest, ATricklingOrOversizedAnswerEndsAsNetwork) {
  FakeServer srv;
  // 502 bytes sent 50 ms apart would take about 25 s, far past the 600 ms total. Yet each gap is
  // well inside the stall limit.
  Reply trickle = Reply::json(std::string(500, ' ') + "{}");
  trickle.trickle = std::chrono::milliseconds(50);
  srv.on("GET", "/trickle", trickle);
  srv.on("GET", "/big", Reply::json("[" + std::string(2000, ' ') + "]"));
  srv.on("GET", "/fits", Reply::json("[" + std::string(998, ' ') + "]"));
  CrmSettings s = crm(srv.base_url());
  s.total_timeout = std::chrono::milliseconds(600);
  // "/big" is 2002 bytes and is refused. "/fits" is 1 + 998 + 1 = 1000 bytes and passes, so the
  // bound is inclusive.
  s.max_body = 1000;
  const GhlClient client("t", "l", s);

  auto start = std::chrono::steady_clock::now();
  auto r = send_ghl_request(client, GhlRequest::create(net::Method::Get, "/trickle"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(ghl_error_text(r.error()), "Network error: the CRM did not finish answering within 600 ms");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

  auto big = send_ghl_request(client, GhlRequest::create(net::Method::Get, "/big"));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(ghl_error_text(big.error()), "Network error: the answer is larger than 1000 bytes");
  auto fits = send_ghl_request(client, GhlRequest::create(net::Method::Get, "/fits"));
  ASSERT_TRUE(fits.ok()) << ghl_error_text(fits.error());
  EXPECT_EQ(fits->body.size(), 1000u);
}

// An answer that never comes trips the 1 s stall limit well before 4 s. After the server stops,
// connecting to its port is refused, which also reports Network with the "Network error: " prefix.
TEST(SendGhlRequest, StallAndRefusedAreNetwork) {
  FakeServer srv;
  Reply never;
  never.never_answer = true;
  srv.on("GET", "/never", never);
  CrmSettings s = crm(srv.base_url());
  s.stall_timeout = std::chrono::seconds(1);
  auto start = std::chrono::steady_clock::now();
  auto r = send_ghl_request(GhlClient("t", "l", s), GhlRequest::create(net::Method::Get, "/never"));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, GhlError::Kind::Network);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
  int port = srv.port();
  srv.stop();
  auto refused = send_ghl_request(GhlClient("t", "l", crm("http://127.0.0.1:" + std::to_string(port))),
                                  GhlRequest::create(net::Method::Get, "/x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, GhlError::Kind::Network);
  EXPECT_EQ(ghl_error_text(refused.error()).rfind("Network error: ", 0), 0u);
}
