/*
 * Runs a cpp-httplib HTTPS server on loopback with a freshly generated CA and leaf certificate, so
 * clients can trust it through a CA PEM file written to a temporary folder. The constructor
 * creates the folder, generates both P-256 keys and certificates, writes the PEM files, and starts
 * the server on a free port in a background thread. A single GET handler answers from files stored
 * by put, falls back to files read from the folder set by serve_folder, and records every
 * requested path, all under one mutex. The destructor stops the server and deletes the temporary
 * folder.
 */
#include "fakes/release_server.hpp"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kz::fakes {

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

Key new_key() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key generation");
  return k;
}

void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  // The issuer and subject are set on the context so extensions can refer to them; for a
  // self-signed certificate both are the certificate itself.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// A null issuer makes the certificate self-signed, with its own subject as issuer name. Validity
// runs from an hour ago to a day ahead, and version 2 is X.509 v3.
Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, bool ca, long serial) {
  Cert c(X509_new());
  check(c != nullptr, "certificate");
  X509_set_version(c.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(c.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 24 * 3600);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  X509* iss = issuer ? issuer : c.get();
  X509_set_issuer_name(c.get(), X509_get_subject_name(iss));
  if (ca) {
    add_ext(c.get(), iss, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(c.get(), iss, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    add_ext(c.get(), iss, NID_basic_constraints, "critical,CA:FALSE");
    add_ext(c.get(), iss, NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    add_ext(c.get(), iss, NID_ext_key_usage, "serverAuth");
  }
  check(X509_sign(c.get(), issuer_key, EVP_sha256()) > 0, "signing");
  return c;
}

void write_pem(const std::filesystem::path& p, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(p.c_str(), "w");
  check(f != nullptr, "writing a PEM file");
  bool ok =
      cert ? PEM_write_X509(f, cert) == 1 : PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
  std::fclose(f);
  check(ok, "writing a PEM file");
}

}  // namespace

struct ReleaseServer::Impl {
  std::filesystem::path dir, ca;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  int port = 0;
  mutable std::mutex mu;
  // Maps a request path to its status and body.
  std::map<std::string, std::pair<int, std::string>> files;
  std::vector<std::string> requested;
  std::filesystem::path folder;
};

ReleaseServer::ReleaseServer() : impl_(std::make_unique<Impl>()) {
  // mkdtemp replaces the X's in place, so tmpl becomes the created path.
  char tmpl[] = "/tmp/kz-release-XXXXXX";
  check(::mkdtemp(tmpl) != nullptr, "temporary folder");
  impl_->dir = tmpl;

  Key ca_key = new_key(), leaf_key = new_key();
  Cert ca = make_cert(ca_key.get(), "Kestrovane test CA", nullptr, ca_key.get(), true, 1);
  Cert leaf = make_cert(leaf_key.get(), "127.0.0.1", ca.get(), ca_key.get(), false, 2);
  impl_->ca = impl_->dir / "ca.pem";
  write_pem(impl_->ca, ca.get(), nullptr);
  write_pem(impl_->dir / "server.pem", leaf.get(), nullptr);
  write_pem(impl_->dir / "server.key", nullptr, leaf_key.get());

  impl_->server =
      std::make_unique<httplib::SSLServer>((impl_->dir / "server.pem").c_str(), (impl_->dir / "server.key").c_str());
  check(impl_->server->is_valid(), "the TLS server");
  Impl* im = impl_.get();
  // One request per connection, so stopping never waits out a kept-alive one.
  im->server->set_keep_alive_max_count(1);
  // The ".*" pattern matches every GET path.
  im->server->Get(".*", [im](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(im->mu);
    im->requested.push_back(req.path);
    auto it = im->files.find(req.path);
    // Folder files are used only when put stored nothing for the path and the path contains no
    // ".."; the leading "/" is dropped so the path joins the folder as a relative path.
    if (it == im->files.end() && !im->folder.empty() && req.path.find("..") == std::string::npos) {
      std::ifstream in(im->folder / req.path.substr(1), std::ios::binary);
      if (in) {
        std::ostringstream body;
        body << in.rdbuf();
        res.set_content(body.str(), "application/octet-stream");
        return;
      }
    }
    if (it == im->files.end()) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    res.status = it->second.first;
    res.set_content(it->second.second, "application/octet-stream");
  });
  im->port = im->server->bind_to_any_port("127.0.0.1");
  check(im->port > 0, "binding a port");
  im->thread = std::thread([im] { im->server->listen_after_bind(); });
  // Waits at most about 1 s (500 × 2 ms) for the server to start, and goes on even if it has not.
  for (int i = 0; i < 500 && !im->server->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

ReleaseServer::~ReleaseServer() {
  stop();
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(impl_->dir, ec);
}

std::string ReleaseServer::base_url() const { return "https://127.0.0.1:" + std::to_string(impl_->port); }
const std::filesystem::path& ReleaseServer::ca_file() const { return impl_->ca; }

void ReleaseServer::put(const std::string& path, std::string body, int status) {
  std::lock_guard lock(impl_->mu);
  impl_->files[path] = {status, std::move(body)};
}

void ReleaseServer::serve_folder(std::filesystem::path root) {
  std::lock_guard lock(impl_->mu);
  impl_->folder = std::move(root);
}

std::vector<std::string> ReleaseServer::requested() const {
  std::lock_guard lock(impl_->mu);
  return impl_->requested;
}

void ReleaseServer::stop() {
  if (impl_->server) impl_->server->stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

}  // namespace kz::fakes
