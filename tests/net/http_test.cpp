// net::Client against a real HTTP server on loopback.

#include "net/http.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <thread>

#include "fakes/fake_server.hpp"

using namespace std::chrono_literals;
using kz::fakes::closed_port;
using kz::fakes::FakeServer;
using kz::fakes::Reply;
using kz::net::Client;
using kz::net::Method;
using kz::net::ReadBody;
using kz::net::Request;

namespace {

// Every request gets a 5 s total timeout, so a hung exchange fails the test instead of blocking
// it. Tests change fields on the returned copy.
Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  r.total_timeout = 5s;
  return r;
}

}  // namespace

TEST(Http, GetReadsStatusHeadersAndBody) {
  FakeServer srv;
  Reply reply = Reply::json(R"({"a":1})", 201);
  reply.headers.push_back({"X-Test", "yes"});
  srv.on("GET", "/x", reply);
  auto r = Client().send(get(srv.base_url() + "/x"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 201);
  EXPECT_EQ(r->body, R"({"a":1})");
  bool found = false;
  // All headers are scanned, since the answer also carries others; their order is not checked
  // here.
  for (auto& h : r->headers) found = found || (h.name == "X-Test" && h.value == "yes");
  EXPECT_TRUE(found);
}

TEST(Http, HeadersGoOutInOrderAndExactly) {
  FakeServer srv;
  srv.on("GET", "/h", Reply::json("{}"));
  Request req = get(srv.base_url() + "/h");
  // The trailing space in "Bearer ", the repeated Accept and the empty X-Empty value must all
  // reach the server as given, with nothing trimmed, merged or dropped.
  req.headers = {{"Authorization", "Bearer "},
                 {"Version", "v3"},
                 {"Accept", "application/json"},
                 {"Accept", "text/plain"},
                 {"X-Empty", ""}};
  ASSERT_TRUE(Client().send(req).ok());
  auto got = srv.requests();
  ASSERT_EQ(got.size(), 1u);
  std::vector<std::string> names;
  // Host is skipped because the client adds it itself; every other name must arrive in exactly the
  // order set.
  for (auto& h : got[0].headers)
    if (h.name != "Host") names.push_back(h.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Authorization", "Version", "Accept", "Accept", "X-Empty"}));
  EXPECT_EQ(*got[0].header("Authorization"), "Bearer ");
  EXPECT_EQ(*got[0].header("X-Empty"), "");
  // A bodyless GET must not gain a default Content-Type.
  EXPECT_FALSE(got[0].header("Content-Type"));
}

TEST(Http, MethodsAndBodiesAreSentUnchanged) {
  FakeServer srv;
  for (const char* m : {"POST", "PUT", "DELETE", "GET"}) srv.on(m, "/b", Reply::json("{}"));
  // The body holds a NUL, a 0xff byte and CRLF, so any handling that treats it as a C string or as
  // text would cut or change it.
  std::string bytes("a\0b\xff\r\n", 6);
  for (Method m : {Method::Post, Method::Put, Method::Delete}) {
    Request req = get(srv.base_url() + "/b");
    req.method = m;
    req.body = bytes;
    req.headers = {{"Content-Type", "application/octet-stream"}};
    auto r = Client().send(req);
    ASSERT_TRUE(r.ok()) << r.error();
  }
  Request post = get(srv.base_url() + "/b");
  post.method = Method::Post;  // no body
  ASSERT_TRUE(Client().send(post).ok());
  auto got = srv.requests();
  // Four requests arrive: the three methods with the body, then the POST without one.
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[1].method, "PUT");
  EXPECT_EQ(got[2].method, "DELETE");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i].body, bytes);
  EXPECT_EQ(got[3].body, "");
  // An empty POST must still announce Content-Length 0. value_or("?") turns a missing header into
  // a failed comparison instead of dereferencing an empty optional.
  EXPECT_EQ(got[3].header("Content-Length").value_or("?"), "0");
  EXPECT_FALSE(got[3].header("Content-Type"));  // curl's form type is not added
}

TEST(Http, PathIsNeverNormalised) {
  FakeServer srv;
  srv.on("GET", "*", Reply::json("{}"));
  // Dot segments and percent-encoded dots must reach the server untouched. Resolving them,
  // counting %2e%2E as "..", would send "/b/d?x=1" instead.
  ASSERT_TRUE(Client().send(get(srv.base_url() + "/a/../b/./c/%2e%2E/d?x=1")).ok());
  EXPECT_EQ(srv.requests()[0].target, "/a/../b/./c/%2e%2E/d?x=1");
}

TEST(Http, BadHeadersFailBeforeAnythingIsSent) {
  FakeServer srv;
  srv.on("GET", "/h", Reply::json("{}"));
  struct Case {
    std::string name, value;
  } cases[] = {{"Authorization", "Bearer a\nb"},
               {"Authorization", "Bearer a\rb"},
               {"X", std::string("a\0b", 3)},
               {"X", "a\x7f"},
               {"Bad Name", "v"},
               {"", "v"},
               {"X:Y", "v"},
               {"X", "\x01"}};
  // perform is used so that the structured error can be inspected. head_received being false shows
  // that the failure came before any answer.
  for (auto& c : cases) {
    Request req = get(srv.base_url() + "/h");
    req.headers = {{c.name, c.value}};
    auto r = Client().perform(req);
    ASSERT_FALSE(r.ok()) << c.name;
    EXPECT_FALSE(r.error().head_received);
    // Only the first two cases contain "Bearer", so only they can show the value leaking into the
    // message.
    EXPECT_EQ(r.error().message.find("Bearer"), std::string::npos);  // the value is not repeated
  }
  Request tab = get(srv.base_url() + "/h");
  tab.headers = {{"X", "a\tb"}};
  // A tab inside a value is accepted, unlike the other control bytes above.
  EXPECT_TRUE(Client().send(tab).ok());
  EXPECT_EQ(srv.requests().size(), 1u);  // only the tab request arrived
}

TEST(Http, BadUrlsFail) {
  // An empty string, a non-URL, an unsupported scheme, a missing host, a relative path and a host
  // with a space must all be refused without any server.
  for (const char* url : {"", "not a url", "ftp://127.0.0.1/", "http://", "/relative", "http://a b/"}) {
    auto r = Client().send(get(url));
    EXPECT_FALSE(r.ok()) << url;
  }
}

TEST(Http, RefusedConnectionFails) {
  auto r = Client().perform(get("http://127.0.0.1:" + std::to_string(closed_port()) + "/"));
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().head_received);
  // Matching "onnect" accepts both "connect" and "Connect" in the message.
  EXPECT_NE(r.error().message.find("onnect"), std::string::npos) << r.error().message;
  EXPECT_EQ(r.error().kind, kz::net::FailureKind::Unreachable);
  auto bad = Client().perform(get("ftp://127.0.0.1/"));
  ASSERT_FALSE(bad.ok());
  // A bad scheme is classed as Invalid, apart from the Unreachable kind that a refused connection
  // gets.
  EXPECT_EQ(bad.error().kind, kz::net::FailureKind::Invalid);
}

TEST(Http, TotalTimeoutWhenTheServerNeverAnswers) {
  FakeServer srv;
  Reply never;
  never.never_answer = true;
  srv.on("GET", "/never", never);
  Request req = get(srv.base_url() + "/never");
  // The 3 s bound below leaves room for slow machines while still proving that the client gave up
  // near 300 ms. The message names the limit in the same form as duration_text(1500ms) gives "1500
  // ms".
  req.total_timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto r = Client().perform(req);
  auto took = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().head_received);
  EXPECT_LT(took, 3s);
  EXPECT_EQ(r.error().kind, kz::net::FailureKind::Deadline);
  EXPECT_EQ(r.error().message, "Deadline reached: the exchange took longer than 300 ms");
}

TEST(Http, StallTimeoutWhenTheBodyStops) {
  FakeServer srv;
  Reply stall = Reply::json(std::string(1000, 'x'));
  stall.stall_after = 10;
  srv.on("GET", "/stall", stall);
  Request req = get(srv.base_url() + "/stall");
  // With a zero total timeout the call is expected to run until the stall limit, so zero cannot
  // mean an instant deadline here; only the 1 s stall limit can end it.
  req.total_timeout = 0ms;
  req.stall_timeout = 1s;
  auto start = std::chrono::steady_clock::now();
  auto r = Client().perform(req);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().head_received);
  // The head arrived before the stall, so the error still reports the 200 status it carried.
  EXPECT_EQ(r.error().status, 200);
  EXPECT_EQ(r.error().kind, kz::net::FailureKind::Stalled);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

// One answer written straight to the socket: the head without a length,
// then the body until the connection closes.
class RawAnswer {
 public:
  // The listener binds to loopback with port 0 left from the zeroed address, so the kernel picks a
  // free port.
  explicit RawAnswer(std::string answer) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener_, 1);
    // getsockname reads back the port the kernel chose.
    socklen_t len = sizeof a;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread serves exactly one connection. It does one recv of up to 4096 bytes without
    // parsing it, sends the whole answer, then closes, so a body without Content-Length ends at
    // the close.
    thread_ = std::thread([this, answer = std::move(answer)] {
      int c = ::accept(listener_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)::recv(c, buf, sizeof buf, 0);
      for (std::size_t off = 0; off < answer.size();) {
        // MSG_NOSIGNAL keeps a client that hangs up early, as when it refuses a too-large body,
        // from raising SIGPIPE and killing the test process; the loop then stops on the error.
        ssize_t n = ::send(c, answer.data() + off, answer.size() - off, MSG_NOSIGNAL);
        if (n <= 0) break;
        off += static_cast<std::size_t>(n);
      }
      ::close(c);
    });
  }
  // Shutting down the listener makes a still-blocked accept fail, so the thread returns and join
  // cannot hang when no client ever connected.
  ~RawAnswer() {
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(Http, ABodyPastItsBoundIsRefused) {
  struct Case {
    const char* name;
    std::size_t body;
    bool announced;  // with Content-Length, else read until the close
    bool ok;
    std::size_t sent = 0;  // bytes actually sent when fewer than announced
  } cases[] = {
      {"announced, at the bound", 4096, true, true},
      {"announced, one past", 4097, true, false},
      // Refused on the announcement alone: the few bytes sent are under the
      // bound, so only the header can tell.
      {"announced far past, little sent", 1000000, true, false, 10},
      {"unannounced, at the bound", 4096, false, true},
      {"unannounced, far past", 1 << 20, false, false},
  };
  for (const auto& c : cases) {
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (c.announced) head += "Content-Length: " + std::to_string(c.body) + "\r\n";
    // When sent is set, only that many bytes follow the head, so the answer is shorter than its
    // announcement: 10 'x' under a Content-Length of 1000000.
    RawAnswer server(head + "\r\n" + std::string(c.sent ? c.sent : c.body, 'x'));
    Request req = get(server.url());
    // The bound is inclusive: a body of 4096 bytes passes and one of 4097 fails.
    req.max_body = 4096;
    auto r = Client().perform(req);
    ASSERT_EQ(r.ok(), c.ok) << c.name << ": " << (r.ok() ? "" : r.error().message);
    if (c.ok) {
      EXPECT_EQ(r->body.size(), c.body) << c.name;
    } else {
      EXPECT_EQ(r.error().kind, kz::net::FailureKind::TooLarge) << c.name;
      // The limit is written as size_text writes sizes; 4096 stays in bytes.
      EXPECT_EQ(r.error().message, "the answer is larger than 4096 bytes") << c.name;
      EXPECT_TRUE(r.error().head_received) << c.name;
    }
  }
  // An error answer whose body is not read is never too large.
  RawAnswer skipped("HTTP/1.1 500 X\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n" + std::string(100000, 'e'));
  Request req = get(skipped.url());
  req.max_body = 4096;
  // With OnSuccess the 500 body is not read, so its 100000 bytes never count against the 4096
  // limit.
  req.read_body = ReadBody::OnSuccess;
  auto r = Client().perform(req);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 500);
}

TEST(Http, LimitTexts) {
  using kz::net::duration_text;
  using kz::net::size_text;
  // Whole minutes are shown as minutes, singular for one. 90 s stays in seconds and 1500 ms stays
  // in ms rather than becoming fractions. 64 << 20 is 67108864 bytes, shown as "64 MiB", while
  // 1000 stays in bytes.
  EXPECT_EQ(duration_text(std::chrono::minutes(5)), "5 minutes");
  EXPECT_EQ(duration_text(std::chrono::minutes(1)), "1 minute");
  EXPECT_EQ(duration_text(90s), "90 seconds");
  EXPECT_EQ(duration_text(1s), "1 second");
  EXPECT_EQ(duration_text(1500ms), "1500 ms");
  EXPECT_EQ(size_text(std::size_t{64} << 20), "64 MiB");
  EXPECT_EQ(size_text(1000), "1000 bytes");
}

TEST(Http, ConnectTimeout) {
  // A listener that never accepts, with its queue filled: a further connect
  // never completes (the kernel drops the handshake).
  int l = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Backlog 0 and no accept: the four nonblocking connects below fill the queue, and the 50 ms
  // sleep lets them settle before the client tries.
  ASSERT_EQ(::listen(l, 0), 0);
  socklen_t len = sizeof a;
  ::getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<int> fillers;
  for (int i = 0; i < 4; ++i) {
    int f = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ::connect(f, reinterpret_cast<sockaddr*>(&a), sizeof a);
    fillers.push_back(f);
  }
  std::this_thread::sleep_for(50ms);
  Request req = get("http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/");
  // A zero total timeout leaves only the 300 ms connect limit to end the call, which is reported
  // as TimedOut rather than Deadline.
  req.total_timeout = 0ms;
  req.connect_timeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  auto r = Client().perform(req);
  auto took = std::chrono::steady_clock::now() - start;
  // The fillers are closed only after timing, so the cleanup does not count toward the measured
  // duration.
  for (int f : fillers) ::close(f);
  ::close(l);
  ASSERT_FALSE(r.ok());
  EXPECT_LT(took, 3s);
  EXPECT_EQ(r.error().kind, kz::net::FailureKind::TimedOut);
}

// Silence before any head also counts as a stall, not only a pause inside the body.
TEST(Http, StallTimeoutWhenNoHeadArrives) {
  FakeServer srv;
  Reply never;
  never.never_answer = true;
  srv.on("GET", "/never", never);
  Request req = get(srv.base_url() + "/never");
  req.total_timeout = 0ms;
  req.stall_timeout = 1s;
  auto start = std::chrono::steady_clock::now();
  auto r = Client().perform(req);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().head_received);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Http, BodyIsSkippedWhenAsked) {
  FakeServer srv;
  Reply err = Reply::json(std::string(1000, 'x'), 500);
  err.stall_after = 3;  // the body never completes: not reading it must not wait
  srv.on("GET", "/e", err);
  Request req = get(srv.base_url() + "/e");
  req.read_body = ReadBody::OnSuccess;
  auto r = Client().perform(req);
  ASSERT_TRUE(r.ok()) << r.error().message;
  EXPECT_EQ(r->status, 500);
  // The body was skipped, so the result carries an empty body rather than the 3 bytes sent.
  EXPECT_EQ(r->body, "");

  Reply ok = Reply::json(std::string(1000, 'y'), 200);
  ok.stall_after = 3;
  srv.on("GET", "/ok", ok);
  Request never = get(srv.base_url() + "/ok");
  // Never skips the body even for a 200 answer, so the stalled body cannot hold the call.
  never.read_body = ReadBody::Never;
  auto n = Client().perform(never);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n->status, 200);
}

TEST(Http, RedirectsKeepAuthorizationOnTheSameOriginOnly) {
  FakeServer a, b;
  Reply to_same = Reply::status_only(302);
  to_same.headers = {{"Location", "/final"}};
  a.on("GET", "/same", to_same);
  a.on("GET", "/final", Reply::json("{}"));
  Reply to_other = Reply::status_only(302);
  // The Location is absolute and names b, the same host on a different port.
  to_other.headers = {{"Location", b.base_url() + "/final"}};
  a.on("GET", "/other", to_other);
  b.on("GET", "/final", Reply::json(R"({"b":1})"));

  Request req = get(a.base_url() + "/same");
  req.headers = {{"Authorization", "Bearer t"}};
  auto r = Client().send(req);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 200);
  // at(0) throws if nothing reached /final, failing the test instead of reading out of range.
  EXPECT_EQ(a.requests("GET", "/final").at(0).header("Authorization").value_or(""), "Bearer t");

  req.url = a.base_url() + "/other";
  r = Client().send(req);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->body, R"({"b":1})");
  auto at_b = b.requests("GET", "/final");
  ASSERT_EQ(at_b.size(), 1u);
  EXPECT_FALSE(at_b[0].header("Authorization"));  // another port is another origin
}

TEST(Http, RedirectLimitIsTen) {
  FakeServer srv;
  // The handler reads the number after /r/ and redirects to the next number until it reaches 10.
  srv.on("GET", "/r/{}", [&](const kz::fakes::RecordedRequest& rq) {
    int n = std::stoi(rq.segment(1));
    Reply r = Reply::status_only(302);
    r.headers = {{"Location", "/r/" + std::to_string(n + 1)}};
    if (n >= 10) return Reply::json("{}");
    return r;
  });
  // /r/0 through /r/9 each redirect once and /r/10 answers, so 10 redirects; starting at -1 adds
  // one more, giving 11, one past the limit.
  auto ok = Client().send(get(srv.base_url() + "/r/0"));  // 10 redirects
  ASSERT_TRUE(ok.ok()) << ok.error();
  EXPECT_EQ(ok->status, 200);
  auto too_many = Client().send(get(srv.base_url() + "/r/" + std::to_string(-1)));  // 11 redirects
  EXPECT_FALSE(too_many.ok());
  kz::net::ClientOptions no_follow;
  no_follow.follow_redirects = false;
  // With following switched off, the first 302 comes back as the result itself.
  auto first = Client(no_follow).send(get(srv.base_url() + "/r/0"));
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->status, 302);
}

TEST(Http, HttpsNeverRedirectsToHttp) {
  // Without a TLS server at hand, check that an https URL to a plain server
  // fails (TLS always on) rather than falling back.
  FakeServer srv;
  srv.on("GET", "/", Reply::json("{}"));
  // An https URL aimed at the plain server's port must fail during the handshake.
  auto r = Client().send(get("https://127.0.0.1:" + std::to_string(srv.port()) + "/"));
  EXPECT_FALSE(r.ok());
}

TEST(Http, ConnectionsAreReused) {
  FakeServer srv;
  srv.on("GET", "/c", Reply::json("{}"));
  Client c;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(c.send(get(srv.base_url() + "/c")).ok());
  // Another client object on another thread reuses the same cached connection.
  std::thread([&] { ASSERT_TRUE(Client().send(get(srv.base_url() + "/c")).ok()); }).join();
  EXPECT_EQ(srv.requests().size(), 4u);
  // All four requests on one connection, across client objects and threads, shows that the cache
  // is shared beyond a single Client.
  EXPECT_EQ(srv.connections(), 1u);
}

TEST(Http, ConcurrentCallsRunInParallel) {
  FakeServer srv;
  Reply slow = Reply::json("{}");
  slow.delay = 200ms;
  srv.on("GET", "/slow", slow);
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> ts;
  // 20 answers delayed by 200 ms each would take at least 4 s one after another; finishing under
  // 1500 ms requires them to overlap.
  for (int i = 0; i < 20; ++i) ts.emplace_back([&] { EXPECT_TRUE(Client().send(get(srv.base_url() + "/slow")).ok()); });
  for (auto& t : ts) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(Http, NoProxyWhenSwitchedOff) {
  FakeServer srv;
  srv.on("GET", "/p", Reply::json("{}"));
  ::setenv("http_proxy", "http://127.0.0.1:1", 1);
  kz::net::ClientOptions o;
  o.use_proxy = false;
  auto r = Client(o).send(get(srv.base_url() + "/p"));
  ::unsetenv("http_proxy");
  EXPECT_TRUE(r.ok()) << r.error();
}

TEST(Http, LocaleDoesNotMatter) {
  std::setlocale(LC_ALL, "de_DE.UTF-8");  // may not exist; harmless then
  FakeServer srv;
  srv.on("POST", "/l", Reply::json("{}"));
  Request req = get(srv.base_url() + "/l");
  req.method = Method::Post;
  req.body = std::string(12345, 'z');
  ASSERT_TRUE(Client().send(req).ok());
  // The length must be written as "12345", with no thousands separator from the German locale.
  EXPECT_EQ(srv.requests()[0].header("Content-Length").value_or(""), "12345");
  std::setlocale(LC_ALL, "C");
}

TEST(Http, ManyThreadsShareTheConnectionCache) {
  FakeServer a, b;
  a.on("GET", "/s", Reply::json(R"({"a":1})"));
  b.on("POST", "/s", Reply::json(R"({"b":1})"));
  std::atomic<int> failures{0};
  std::vector<std::thread> ts;
  // 16 threads alternate: even ones GET from a, odd ones POST to b, 50 calls each, giving 16 × 50
  // = 800 requests.
  for (int t = 0; t < 16; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        Request req = get((t % 2 ? b : a).base_url() + "/s");
        if (t % 2) {
          req.method = Method::Post;
          req.body = "x";
        }
        auto r = Client().send(req);
        if (!r.ok() || r->status != 200) ++failures;
      }
    });
  }
  for (auto& th : ts) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(a.requests().size() + b.requests().size(), 800u);
  EXPECT_LE(a.connections() + b.connections(), 16u);  // reused, at most one per thread
}
