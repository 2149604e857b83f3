#pragma once
// One HTTP path for the whole native side, over libcurl. TLS peer and host
// verification are always on. Connections and TLS sessions are shared across
// clients and threads (one curl share handle), which changes nothing callers see.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/limits.hpp"
#include "util/result.hpp"
#include "util/text.hpp"

namespace kz::net {

enum class Method { Get, Post, Put, Delete };

// Which response bodies are read. Skipping stops the exchange once the head
// has arrived; the response then has its status and headers and no body.
enum class ReadBody {
  Always,     // every body is read
  OnSuccess,  // only the body of a 2xx answer is read
  Never,      // no body is read
};

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Response;

// The largest answer body taken unless a request says otherwise: generous for
// any answer of a peer, and a bound on what a hostile one can make us hold.
inline constexpr std::size_t kDefaultMaxBody = kMaxAnswerBytes;  // 64 MiB

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<Header> headers;                   // sent in this order
  std::optional<std::string> body;               // bytes, sent unchanged
  std::chrono::milliseconds total_timeout{0};    // the whole exchange; 0: none
  std::chrono::milliseconds connect_timeout{0};  // 0: curl's default
  std::chrono::seconds stall_timeout{0};         // fail when no byte arrives for this long; 0: never
  ReadBody read_body = ReadBody::Always;
  // A body that is read may be at most this long (announced or as it arrives).
  std::size_t max_body = kDefaultMaxBody;
  // Called for each piece of the final answer's body as it arrives, with the
  // answer so far (status, headers and the body up to and with the piece).
  std::function<void(std::string_view piece, const Response& so_far)> on_body_piece;
};

struct Response {
  long status = 0;
  std::vector<Header> headers;
  std::string body;
};

// What ended a failed exchange, told by the transport's code (never by its text).
enum class FailureKind {
  Invalid,      // refused before anything was sent
  Unreachable,  // no connection: refused, or the name did not resolve
  TimedOut,     // the connection could not be made in time
  Deadline,     // the whole exchange took longer than total_timeout
  Stalled,      // no byte moved for stall_timeout
  TooLarge,     // the body was longer than max_body
  Other,        // any other transport failure
};

// A failed exchange: the transport's message, and whether the final answer's
// head had arrived before it failed (then the failure is in the body).
struct Failure {
  std::string message;
  bool head_received = false;
  long status = 0;  // the final answer's status when its head arrived
  FailureKind kind = FailureKind::Other;
};

// "5 minutes", "90 seconds", "250 ms": for texts about a time limit.
std::string duration_text(std::chrono::milliseconds d);
// "64 MiB", "1000 bytes".
using kz::size_text;

struct ClientOptions {
  // Redirects are followed up to max_redirects; an Authorization header is
  // never sent to another origin and https never goes to http.
  bool follow_redirects = true;
  int max_redirects = 10;
  // Proxies from the environment apply unless switched off (the local AI
  // clients switch them off).
  bool use_proxy = true;
  // An extra CA file to trust (tests' loopback TLS servers); empty: system roots.
  std::string ca_file;
};

// "GET", "POST", "PUT", "DELETE".
std::string_view method_name(Method m);
// An HTTP token (RFC 9110): one or more of ALPHA DIGIT and !#$%&'*+-.^_`|~.
bool valid_header_name(std::string_view name);
// No byte below 0x20 but tab, and no 0x7F.
bool valid_header_value(std::string_view value);

class Client {
 public:
  explicit Client(ClientOptions options = {});
  // Performs the exchange and reads the whole body. The error is the
  // transport's message (refused connection, time-out, bad header, ...).
  //
  // Nothing is sent when the URL is not an absolute http(s) URL or a header
  // name or value is not valid (a name must be an HTTP token; a value holds no
  // control byte but tab). The path goes out as given (never normalised).
  Result<Response, std::string> send(const Request& request) const;
  // As send, telling apart a failure before the answer's head and one while
  // reading its body.
  Result<Response, Failure> perform(const Request& request) const;
  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

}  // namespace kz::net
