#pragma once
// A scriptable HTTP server on loopback (cpp-httplib underneath), the real peer
// of the tests. Each route answers with a scripted reply (status, body,
// headers, delay, never answering, or a body cut off after some bytes) and
// every request is recorded as it arrived: method, raw target, path, query,
// the headers in their order on the wire and the raw body bytes.
//
// Routes are matched on the raw (not decoded) path: a pattern is the path
// itself, where a segment "{}" matches any one segment and a final "*" any
// rest. The route registered last wins; an unmatched request gets 404 with
// {"message":"no route"}.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kz::fakes {

struct HeaderLine {
  std::string name;
  std::string value;
  bool operator==(const HeaderLine&) const = default;
};

struct RecordedRequest {
  std::string method;
  std::string target;  // as on the request line
  std::string path;    // target up to "?"
  std::string query;   // after "?", raw; empty when none
  bool has_query = false;
  std::vector<HeaderLine> headers;  // in wire order, names as sent
  std::string body;                 // raw bytes

  // The first value of a header (names compared case-insensitively).
  std::optional<std::string> header(std::string_view name) const;
  std::vector<std::string> header_names() const;
  // The segment number i of the path (0 is the one after the first "/").
  std::string segment(std::size_t i) const;
};

struct Reply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::vector<HeaderLine> headers;
  std::chrono::milliseconds delay{0};  // before the head is sent
  bool never_answer = false;           // hold the request until the server stops
  // Send the head (announcing the whole body) and only this many body bytes,
  // then stall until the server stops.
  std::optional<std::size_t> stall_after;
  // The same, then the connection is closed: a body cut off.
  std::optional<std::size_t> close_after;
  // Send the head (announcing the whole body), then one body byte each time
  // this passes: never stalled, never done in reasonable time.
  std::optional<std::chrono::milliseconds> trickle;

  static Reply json(std::string body, int status = 200) {
    Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
  }
  static Reply status_only(int status) {
    Reply r;
    r.status = status;
    r.content_type.clear();
    return r;
  }
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FakeServer {
 public:
  FakeServer();  // listens on 127.0.0.1, on a free port
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:PORT"

  void on(std::string method, std::string pattern, Reply reply);
  void on(std::string method, std::string pattern, Handler handler);
  // Removes every scripted route.
  void clear_routes();

  std::vector<RecordedRequest> requests() const;
  // Requests whose method and path match the pattern.
  std::vector<RecordedRequest> requests(std::string_view method, std::string_view pattern) const;
  std::size_t count(std::string_view method, std::string_view pattern) const;
  void clear_requests();
  // Blocks until at least n requests have arrived or the time is up.
  bool wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const;

  // How many connections were accepted.
  std::size_t connections() const;

  // Releases every held request and stops; the destructor does it too.
  void stop();

  static bool matches(std::string_view pattern, std::string_view path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A loopback port on which nothing listens (bound once, then released).
inline int closed_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  int port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

}  // namespace kz::fakes
