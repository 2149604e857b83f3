/*
 * Runs a cpp-httplib server on loopback and reads each connection through TeeStream, which keeps a
 * copy of every byte httplib consumes so the pre-routing handler can parse the raw request head
 * and read the body itself. ThreadPerTask gives each accepted connection its own thread. The
 * thread_local tl_stream passes that connection's stream from Server::process_and_close_socket to
 * Impl::handle, which runs on the same thread. Impl::handle records the request under mu, picks
 * the newest matching route and signals cv. It then either lets httplib send the reply or writes a
 * delayed, stalled, trickled or cut-off reply straight to the socket. The atomic stopping flag,
 * set by stop(), ends keep-alive waits, socket reads and every held or delayed reply.
 */
#include "fakes/fake_server.hpp"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace kz::fakes {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Compares with ASCII-only case folding; strings of different lengths are never equal.
bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

// A socket stream for httplib that keeps a copy of every byte httplib takes,
// so the request head can be read as it was on the wire.
class TeeStream : public httplib::Stream {
 public:
  TeeStream(int sock, const std::atomic<bool>& stopping) : sock_(sock), stopping_(stopping) {}

  // Bytes already pulled into buf_ count as readable, because polling the socket would not see
  // data that recv has already taken.
  bool is_readable() const override { return pos_ < len_ || poll_for(POLLIN, 0); }
  bool is_writable() const override { return poll_for(POLLOUT, 5000); }

  ssize_t read(char* ptr, size_t size) override {
    // Refills an empty buffer, waiting up to 5 s. It returns 0 when the peer closed in order and
    // -1 on timeout, error or stop, so the caller can tell the end of input from a failure.
    if (pos_ == len_ && !fill(std::chrono::seconds(5))) return eof_ ? 0 : -1;
    std::size_t n = std::min(size, len_ - pos_);
    std::memcpy(ptr, buf_ + pos_, n);
    // Every byte handed out is kept, including body bytes later taken by read_exact; capture is
    // cleared before each request.
    capture.append(ptr, n);
    pos_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    std::size_t done = 0;
    while (done < size) {
      // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A partial write returns the count
      // sent so far, and a write that sent nothing returns -1.
      ssize_t n = ::send(sock_, ptr + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) return done ? static_cast<ssize_t>(done) : -1;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override { addr(true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addr(false, ip, port); }
  socket_t socket() const override { return sock_; }

  // Waits for the next request: buffered bytes or a readable socket.
  bool wait_next(std::chrono::seconds keep_alive) {
    // Bytes left in the buffer are the start of a pipelined next request, so they are ready
    // without polling.
    if (pos_ < len_) return true;
    auto end = std::chrono::steady_clock::now() + keep_alive;
    // Polls in 50 ms slices so a stop is noticed quickly even within a long keep-alive wait.
    while (!stopping_) {
      if (poll_for(POLLIN, 50)) return true;
      if (std::chrono::steady_clock::now() > end) return false;
    }
    return false;
  }
  // Loops over read in chunks of at most 16384 bytes; returns false if the connection ends first,
  // with out keeping what did arrive.
  bool read_exact(std::string& out, std::size_t n) {
    while (n > 0) {
      char tmp[16384];
      ssize_t k = read(tmp, std::min(n, sizeof tmp));
      if (k <= 0) return false;
      out.append(tmp, static_cast<std::size_t>(k));
      n -= static_cast<std::size_t>(k);
    }
    return true;
  }
  // Reads one byte at a time so nothing past the line is consumed; the returned line keeps its
  // "\r\n".
  bool read_line(std::string& line) {
    line.clear();
    char c;
    while (true) {
      if (read(&c, 1) != 1) return false;
      line += c;
      if (c == '\n') return true;
    }
  }

  std::string capture;

 private:
  bool poll_for(short events, int ms) const {
    pollfd p{sock_, events, 0};
    // POLLHUP and POLLERR count as ready, so the next recv or send meets the close or error at
    // once instead of waiting out the timeout.
    return ::poll(&p, 1, ms) > 0 && (p.revents & (events | POLLHUP | POLLERR));
  }
  bool fill(std::chrono::seconds timeout) {
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!stopping_) {
      if (poll_for(POLLIN, 50)) {
        ssize_t n = ::recv(sock_, buf_, sizeof buf_, 0);
        if (n <= 0) {
          // An orderly close (recv returns 0) is told apart from an error (negative) for read's
          // return value.
          eof_ = n == 0;
          return false;
        }
        pos_ = 0;
        len_ = static_cast<std::size_t>(n);
        return true;
      }
      if (std::chrono::steady_clock::now() > end) return false;
    }
    return false;
  }
  // Reads the address as IPv4 sockaddr_in; if the lookup fails, ip and port are left as the caller
  // passed them.
  void addr(bool remote, std::string& ip, int& port) const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    int rc = remote ? getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len)
                    : getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len);
    if (rc != 0) return;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    ip = text;
    port = ntohs(a.sin_port);
  }

  int sock_;
  const std::atomic<bool>& stopping_;
  char buf_[16384];
  std::size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
};

// Set for the lifetime of one connection on its worker thread and read by Impl::handle, which
// httplib calls on that same thread inside process_request.
thread_local TeeStream* tl_stream = nullptr;

// One thread per connection, so any number of requests can be held at once.
class ThreadPerTask : public httplib::TaskQueue {
 public:
  // Finished workers are joined first, so threads_ does not grow by one entry per connection ever
  // accepted; done is set only after fn returns.
  void enqueue(std::function<void()> fn) override {
    std::lock_guard lock(mu_);
    for (auto it = threads_.begin(); it != threads_.end();) {
      if (*it->done) {
        it->t.join();
        it = threads_.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    threads_.push_back({std::thread([fn = std::move(fn), done] {
                          fn();
                          *done = true;
                        }),
                        done});
  }
  // Takes the workers out under the lock and joins them outside it, so enqueue is not blocked
  // while connections finish.
  void shutdown() override {
    std::vector<Worker> all;
    {
      std::lock_guard lock(mu_);
      all.swap(threads_);
    }
    for (auto& w : all) w.t.join();
  }

 private:
  struct Worker {
    std::thread t;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mu_;
  std::vector<Worker> threads_;
};

class Server : public httplib::Server {
 public:
  Server(const std::atomic<bool>& stopping, std::atomic<std::size_t>& connections)
      : stopping_(stopping), connections_(connections) {}
  // httplib listens with a backlog of 5: many clients connecting at once
  // would see their handshakes dropped and retried a second later.
  void widen_backlog() { ::listen(svr_sock_, 4096); }

 private:
  // Counts the connection and sets TCP_NODELAY so small separate writes, such as single trickled
  // bytes, go out at once. It then serves requests on this connection until stop, a 5 s idle wait,
  // an error or a close request.
  bool process_and_close_socket(socket_t sock) override {
    ++connections_;
    int one = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    TeeStream strm(sock, stopping_);
    tl_stream = &strm;
    bool ok = true;
    while (!stopping_ && strm.wait_next(std::chrono::seconds(5))) {
      // Clears the copy so parse_head sees only this request's head; bytes of a pipelined next
      // request stay in buf_ rather than in capture.
      strm.capture.clear();
      bool closed = false;
      ok = process_request(strm, false, closed, nullptr);
      if (!ok || closed) break;
    }
    // Cleared before strm, a stack object, goes out of scope.
    tl_stream = nullptr;
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
  }
  const std::atomic<bool>& stopping_;
  std::atomic<std::size_t>& connections_;
};

struct Route {
  std::string method;
  std::string pattern;
  Handler handler;
};

// For "GET /a/b?x=1 HTTP/1.1\r\nHost: h\r\n\r\n" this gives method GET, target "/a/b?x=1", path
// "/a/b", query "x=1" and the header (Host, h). Lines without a colon are skipped, and only
// leading spaces and tabs are trimmed from values.
void parse_head(std::string_view head, RecordedRequest& rec) {
  std::size_t eol = head.find("\r\n");
  std::string_view first = head.substr(0, eol);
  std::size_t sp1 = first.find(' ');
  // rfind takes the last space, so the target is everything between the first and last spaces.
  std::size_t sp2 = first.rfind(' ');
  rec.method = std::string(first.substr(0, sp1));
  rec.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
  auto q = rec.target.find('?');
  rec.path = rec.target.substr(0, q);
  if (q != std::string::npos) {
    rec.query = rec.target.substr(q + 1);
    rec.has_query = true;
  }
  std::size_t p = eol + 2;
  while (p < head.size()) {
    std::size_t e = head.find("\r\n", p);
    // An empty line (e == p) ends the head.
    if (e == std::string_view::npos || e == p) break;
    std::string_view line = head.substr(p, e - p);
    p = e + 2;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    rec.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
}

}  // namespace

// ---- RecordedRequest ----------------------------------------------------------

std::optional<std::string> RecordedRequest::header(std::string_view name) const {
  // The first matching header wins; later duplicates are not returned.
  for (const auto& h : headers)
    if (iequals(h.name, name)) return h.value;
  return std::nullopt;
}

std::vector<std::string> RecordedRequest::header_names() const {
  std::vector<std::string> names;
  for (const auto& h : headers) names.push_back(h.name);
  return names;
}

// p starts at 1 to skip the leading "/". For "/v1/items/42", i=0 gives "v1", i=2 gives "42" (find
// yields npos, so substr takes the rest) and i=3 gives "".
std::string RecordedRequest::segment(std::size_t i) const {
  std::size_t p = 1;
  for (std::size_t k = 0; k < i; ++k) {
    p = path.find('/', p);
    if (p == std::string::npos) return {};
    ++p;
  }
  return path.substr(p, path.find('/', p) - p);
}

// ---- FakeServer -------------------------------------------------------------------

struct FakeServer::Impl {
  std::atomic<bool> stopping{false};
  std::atomic<std::size_t> connections{0};
  Server server{stopping, connections};
  std::thread listener;
  int port = 0;
  bool stopped = false;

  // Guards routes and log; cv and stop_cv both wait on it.
  mutable std::mutex mu;
  mutable std::condition_variable cv;       // a request arrived
  mutable std::condition_variable stop_cv;  // the server stops (held and delayed replies wait on it)
  std::vector<Route> routes;
  std::vector<RecordedRequest> log;

  // Waits for the time or the stop; true when stopping.
  bool sleep(std::chrono::milliseconds d) {
    std::unique_lock lock(mu);
    return stop_cv.wait_for(lock, d, [this] { return stopping.load(); });
  }
  void hold() {
    std::unique_lock lock(mu);
    stop_cv.wait(lock, [this] { return stopping.load(); });
  }

  httplib::Server::HandlerResponse handle(const httplib::Request&, httplib::Response& res) {
    TeeStream* strm = tl_stream;
    RecordedRequest rec;
    parse_head(strm->capture, rec);
    // The body, raw, read here so httplib never parses it.
    if (auto cl = rec.header("Content-Length")) {
      // Parsed in base 10; a non-numeric value gives 0 and an empty body.
      std::size_t n = std::strtoull(cl->c_str(), nullptr, 10);
      if (!strm->read_exact(rec.body, n)) {
        res.status = 400;
        return httplib::Server::HandlerResponse::Handled;
      }
    } else if (auto te = rec.header("Transfer-Encoding"); te && iequals(*te, "chunked")) {
      std::string line;
      while (strm->read_line(line)) {
        std::size_t n = std::strtoull(line.c_str(), nullptr, 16);
        if (n == 0) {
          strm->read_line(line);
          break;
        }
        if (!strm->read_exact(rec.body, n)) break;
        strm->read_line(line);
      }
    }
    Handler handler;
    {
      std::lock_guard lock(mu);
      log.push_back(rec);
      // Walks backwards so the route registered last wins.
      for (auto it = routes.rbegin(); it != routes.rend(); ++it) {
        if (it->method == rec.method && FakeServer::matches(it->pattern, rec.path)) {
          handler = it->handler;
          break;
        }
      }
    }
    cv.notify_all();
    // The handler runs outside the lock, so it may call on() or requests() without blocking on mu.
    Reply reply = handler ? handler(rec) : Reply::json(R"({"message":"no route"})", 404);

    // If the server stops during the delay, the connection is shut down without any reply.
    if (reply.delay.count() > 0 && sleep(reply.delay)) {
      ::shutdown(strm->socket(), SHUT_RDWR);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (reply.never_answer) {
      hold();
      ::shutdown(strm->socket(), SHUT_RDWR);
      return httplib::Server::HandlerResponse::Handled;
    }
    if (reply.stall_after || reply.trickle || reply.close_after) {
      // The head is written by hand so its Content-Length can announce the whole body while less
      // is sent; the reason phrase is just "X".
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
      if (!reply.content_type.empty()) head += "Content-Type: " + reply.content_type + "\r\n";
      for (const auto& h : reply.headers) head += h.name + ": " + h.value + "\r\n";
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
      if (reply.trickle) {
        bool sent = strm->write(head.data(), head.size()) >= 0;
        // Sends one byte per interval, stopping on a failed write or when the server stops.
        for (std::size_t i = 0; sent && i < reply.body.size() && !sleep(*reply.trickle); ++i)
          sent = strm->write(reply.body.data() + i, 1) == 1;
        ::shutdown(strm->socket(), SHUT_RDWR);
        return httplib::Server::HandlerResponse::Handled;
      }
      // close_after takes precedence when both are set. For body "abcdef" with close_after 2, the
      // head plus "ab" is sent and the socket is then shut down.
      const std::size_t sent = reply.close_after ? *reply.close_after : *reply.stall_after;
      head += reply.body.substr(0, std::min(sent, reply.body.size()));
      strm->write(head.data(), head.size());
      // With only stall_after set, the connection stays open until stop.
      if (!reply.close_after) hold();
      ::shutdown(strm->socket(), SHUT_RDWR);
      return httplib::Server::HandlerResponse::Handled;
    }
    res.status = reply.status;
    for (const auto& h : reply.headers) res.set_header(h.name.c_str(), h.value);
    // A reply with an empty content type (status_only) sets the body without any Content-Type
    // header.
    if (!reply.content_type.empty()) res.set_content(reply.body, reply.content_type.c_str());
    else res.body = reply.body;
    // Handled tells httplib the request is done, so its own routing, which has no routes, never
    // runs.
    return httplib::Server::HandlerResponse::Handled;
  }
};

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {
  Impl* impl = impl_.get();
  // A thread per connection keeps held or delayed replies from blocking other connections.
  impl->server.new_task_queue = [] { return new ThreadPerTask; };
  impl->server.set_pre_routing_handler(
      [impl](const httplib::Request& req, httplib::Response& res) { return impl->handle(req, res); });
  // A port of 0 or below means binding failed; the wait below is then skipped so the constructor
  // does not spin.
  impl->port = impl->server.bind_to_any_port("127.0.0.1");
  if (impl->port > 0) impl->server.widen_backlog();
  impl->listener = std::thread([impl] { impl->server.listen_after_bind(); });
  // stop() is a no-op before the accept loop runs: wait for it.
  while (impl->port > 0 && !impl->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() { stop(); }

void FakeServer::stop() {
  // A second call, as from the destructor after an explicit stop, does nothing.
  if (impl_->stopped) return;
  impl_->stopped = true;
  {
    std::lock_guard lock(impl_->mu);
    // Set under mu, so a waiter that checks its predicate under mu cannot miss the notifies below.
    impl_->stopping = true;
  }
  impl_->cv.notify_all();
  impl_->stop_cv.notify_all();
  impl_->server.stop();
  if (impl_->listener.joinable()) impl_->listener.join();
}

std::size_t FakeServer::connections() const { return impl_->connections; }

int FakeServer::port() const { return impl_->port; }
std::string FakeServer::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeServer::on(std::string method, std::string pattern, Reply reply) {
  // Each matching request receives a copy of the same reply.
  on(std::move(method), std::move(pattern), Handler([reply](const RecordedRequest&) { return reply; }));
}
void FakeServer::on(std::string method, std::string pattern, Handler handler) {
  std::lock_guard lock(impl_->mu);
  impl_->routes.push_back({std::move(method), std::move(pattern), std::move(handler)});
}
void FakeServer::clear_routes() {
  std::lock_guard lock(impl_->mu);
  impl_->routes.clear();
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mu);
  return impl_->log;
}
// Matching uses the path only; the query plays no part.
std::vector<RecordedRequest> FakeServer::requests(std::string_view method, std::string_view pattern) const {
  std::lock_guard lock(impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->log)
    if (r.method == method && matches(pattern, r.path)) out.push_back(r);
  return out;
}
std::size_t FakeServer::count(std::string_view method, std::string_view pattern) const {
  return requests(method, pattern).size();
}
void FakeServer::clear_requests() {
  std::lock_guard lock(impl_->mu);
  impl_->log.clear();
}
bool FakeServer::wait_for_requests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mu);
  // Counts all requests logged since the last clear_requests; returns false on timeout.
  return impl_->cv.wait_for(lock, timeout, [&] { return impl_->log.size() >= n; });
}

bool FakeServer::matches(std::string_view pattern, std::string_view path) {
  std::size_t p = 0, q = 0;
  while (p < pattern.size()) {
    if (pattern[p] == '*' && p + 1 == pattern.size()) return true;
    if (pattern.compare(p, 2, "{}") == 0) {
      std::size_t end = path.find('/', q);
      if (end == std::string_view::npos) end = path.size();
      if (end == q) return false;
      q = end;
      p += 2;
      continue;
    }
    if (q >= path.size() || pattern[p] != path[q]) return false;
    ++p;
    ++q;
  }
  // The whole path must be consumed, so "/a" does not match "/a/b".
  return q == path.size();
}

}  // namespace kz::fakes
