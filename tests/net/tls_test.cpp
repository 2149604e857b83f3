// TLS: peer and host verification always on, an extra CA for loopback test
// servers, and https never redirected to http. Certificates are made at test
// time with the openssl tool.

#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fakes/fake_server.hpp"
#include "net/http.hpp"

namespace fs = std::filesystem;
using kz::net::Client;
using kz::net::ClientOptions;
using kz::net::Request;

namespace {

struct Pki {
  fs::path dir;
  bool ok = false;
  Pki() {
    char tmpl[] = "/tmp/kz-tls-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::string d = dir.string();
    std::ofstream(dir / "good.ext") << "subjectAltName=DNS:localhost,IP:127.0.0.1\n";
    std::ofstream(dir / "other.ext") << "subjectAltName=DNS:other.example\n";
    std::string cmd =
        "cd " + d +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj '/CN=kz test CA' "
        "&& for n in good other; do openssl req -newkey rsa:2048 -nodes -keyout $n.key -out $n.csr -subj /CN=$n "
        "&& openssl x509 -req -in $n.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out $n.pem -days 2 -extfile $n.ext "
        "|| exit 1; done";
    // Output is discarded, so only the exit status counts: "|| exit 1" stops at the first failing
    // leaf step and makes the status nonzero.
    ok = std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
  }
  ~Pki() { fs::remove_all(dir); }
  std::string path(const char* name) const { return (dir / name).string(); }
};

// A function-local static makes the certificates once per process, on first use; its destructor
// deletes the directory at exit.
const Pki& pki() {
  static Pki p;
  return p;
}

class TlsServer {
 public:
  explicit TlsServer(const char* name)
      : srv_(pki().path((std::string(name) + ".pem").c_str()).c_str(),
             pki().path((std::string(name) + ".key").c_str()).c_str()) {
    srv_.set_keep_alive_timeout(1);  // stop() waits for the kept connections
    // The server binds to a free port on loopback; the listening loop runs on its own thread.
    port_ = srv_.bind_to_any_port("127.0.0.1");
    // The constructor waits until the server is running, so a request cannot race its startup.
    thread_ = std::thread([this] { srv_.listen_after_bind(); });
    while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    srv_.stop();
    thread_.join();
  }
  httplib::SSLServer& server() { return srv_; }
  std::string url(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  httplib::SSLServer srv_;
  int port_ = 0;
  std::thread thread_;
};

Request get(std::string url) {
  Request r;
  r.url = std::move(url);
  r.total_timeout = std::chrono::seconds(5);
  return r;
}

// Adds the test CA through ca_file so that certificates signed by it verify.
ClientOptions trusting() {
  ClientOptions o;
  o.ca_file = pki().path("ca.pem");
  return o;
}

}  // namespace

TEST(Tls, TrustedCaAndMatchingHostWork) {
  ASSERT_TRUE(pki().ok);
  TlsServer s("good");
  s.server().Get("/",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  auto r = Client(trusting()).send(get(s.url("/")));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->status, 200);
  // Again on another client: the shared cache keeps the connection (and the TLS session).
  EXPECT_TRUE(Client(trusting()).send(get(s.url("/"))).ok());
}

TEST(Tls, UnknownCaFails) {
  ASSERT_TRUE(pki().ok);
  TlsServer s("good");
  s.server().Get("/",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  auto r = Client().send(get(s.url("/")));
  ASSERT_FALSE(r.ok());
  // Without the test CA, verification of the server's certificate fails, and the error text must
  // say so.
  EXPECT_NE(r.error().find("certificate"), std::string::npos) << r.error();
}

TEST(Tls, HostMismatchFails) {
  ASSERT_TRUE(pki().ok);
  TlsServer s("other");
  s.server().Get("/",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
  auto r = Client(trusting()).send(get(s.url("/")));
  // The certificate is signed by the trusted CA but names only other.example, so only the host
  // check can fail it.
  EXPECT_FALSE(r.ok());
}

TEST(Tls, HttpsNeverRedirectsToHttp) {
  ASSERT_TRUE(pki().ok);
  kz::fakes::FakeServer plain;
  plain.on("GET", "/landing", kz::fakes::Reply::json("{}"));
  TlsServer s("good");
  std::string target = plain.base_url() + "/landing";
  s.server().Get("/down", [target](const httplib::Request&, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", target);
  });
  Request req = get(s.url("/down"));
  req.headers = {{"Authorization", "Bearer secret"}};
  auto r = Client(trusting()).send(req);
  EXPECT_FALSE(r.ok());
  // The plain server saw nothing: the redirect to http was refused before the Authorization header
  // could go out in the clear.
  EXPECT_TRUE(plain.requests().empty());
}
