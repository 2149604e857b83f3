#pragma once
// Seeded data for the fakes (the demo and end-to-end runs), read from a JSON
// file such as demo_seed.json: the fake account server's user and
// locations, and the fake CRM's answers, one per route.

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
  std::string answer;  // JSON text
};

struct Seed {
  AccountConfig account;
  std::vector<SeedRoute> crm;
};

// nullopt and a message in `error` when the file cannot be read or is not a seed.
std::optional<Seed> read_seed(const std::string& path, std::string& error);

// Installs the routes so that the first matching one answers. Every CRM
// request must carry "Authorization: Bearer " and a token the fake account
// server handed out ("crm-..."), else it gets 401.
void install_crm_routes(FakeServer& crm, const std::vector<SeedRoute>& routes);

}  // namespace kz::fakes
