#pragma once
// One HTTP path for the whole native side, over libcurl. TLS peer and host
// verification are always on. Connections and TLS sessions are shared across
// clients and threads (one curl share handle), which changes nothing callers see.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kz::net {

enum class Method { Get, Post, Put, Delete };

struct Header {
  std::string name;
  std::string value;
  bool operator==(const Header&) const = default;
};

struct Request {
  Method method = Method::Get;
  std::string url;
  std::vector<Header> headers;          // sent in this order
  std::optional<std::string> body;      // bytes, sent unchanged
  std::chrono::milliseconds total_timeout{0};    // 0: none
  std::chrono::milliseconds connect_timeout{0};  // 0: curl's default
  std::chrono::seconds stall_timeout{0};         // fail when no byte arrives for this long; 0: never
};

struct Response {
  long status = 0;
  std::vector<Header> headers;
  std::string body;
};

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

class Client {
 public:
  explicit Client(ClientOptions options = {});
  // Performs the exchange and reads the whole body. The error is the
  // transport's message (refused connection, time-out, bad header, ...).
  Result<Response, std::string> send(const Request& request) const;
  const ClientOptions& options() const { return options_; }

 private:
  ClientOptions options_;
};

}  // namespace kz::net
