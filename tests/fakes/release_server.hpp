#pragma once
// A loopback HTTPS release host for the updater's tests: a test CA and a
// server certificate for 127.0.0.1 made when the server starts (written to a
// temporary folder, removed with the server), and static files by path.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kz::fakes {

class ReleaseServer {
 public:
  ReleaseServer();  // 127.0.0.1, a free port
  ~ReleaseServer();
  ReleaseServer(const ReleaseServer&) = delete;
  ReleaseServer& operator=(const ReleaseServer&) = delete;

  std::string base_url() const;  // "https://127.0.0.1:PORT"
  // The PEM file of the CA that signed the server's certificate.
  const std::filesystem::path& ca_file() const;

  // Serves body at path (GET) with the status; replaces an earlier file.
  void put(const std::string& path, std::string body, int status = 200);
  // Paths without a file of their own are looked up under this folder, read
  // when asked for.
  void serve_folder(std::filesystem::path root);
  // Paths of the GET requests in the order they arrived.
  std::vector<std::string> requested() const;

  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kz::fakes
