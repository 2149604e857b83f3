#pragma once
// Seeded data for the fakes (the demo and end-to-end runs), read from a JSON
// file such as demo_seed.json: the fake account server's user and
// locations, and the fake CRM's answers, one per route.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"

namespace kz::fakes {

struct SeedRoute {
  std::string method;
  std::string path;  // FakeServer pattern
  std::vector<std::pair<std::string, std::string>> query;  // pairs the query must hold
  std::optional<std::string> body_contains;
  int status = 200;
  std::string answer;  // JSON text, or the bytes of "file"
  std::string content_type = "application/json";
};

struct Seed {
  AccountConfig account;
  std::vector<SeedRoute> crm;
};

// nullopt and a message in `error` when the file cannot be read or is not a
// seed. Times in the answers are written relative to `now`, the moment the
// seed is read: {"$time": "-5m"} becomes milliseconds since the epoch and
// {"$isoTime": "+2d"} an RFC 3339 text in UTC with milliseconds; an offset is
// a sign, a whole number and one of the units s, m, h, d.
std::optional<Seed> read_seed(const std::string& path, std::string& error,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Installs the routes so that the first matching one answers. Every CRM
// request must carry "Authorization: Bearer " and a token the fake account
// server handed out ("crm-..."), else it gets 401.
void install_crm_routes(FakeServer& crm, const std::vector<SeedRoute>& routes);

}  // namespace kz::fakes
