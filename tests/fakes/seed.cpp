#include "fakes/seed.hpp"

#include <fstream>
#include <sstream>

#include "json/json.hpp"
#include "net/url.hpp"

namespace kz::fakes {

namespace {

const json::Value* member(const json::Value& v, std::string_view key) { return v.is_object() ? v.find(key) : nullptr; }

std::optional<std::string> text(const json::Value& v, std::string_view key) {
  const json::Value* m = member(v, key);
  if (!m || !m->is_string()) return std::nullopt;
  return m->as_string();
}

}  // namespace

std::optional<Seed> read_seed(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream ss;
  ss << in.rdbuf();
  auto parsed = json::parse(ss.str());
  if (!parsed) {
    error = path + ": " + parsed.error().message;
    return std::nullopt;
  }
  const json::Value& root = parsed.value();
  Seed seed;
  if (const json::Value* acc = member(root, "account")) {
    if (auto c = text(*acc, "code")) seed.account.code = *c;
    if (auto t = text(*acc, "sessionToken")) seed.account.session_token = *t;
    if (const json::Value* user = member(*acc, "user")) {
      if (auto n = text(*user, "name")) seed.account.user_name = *n;
      seed.account.user_email = text(*user, "email");
    }
    if (const json::Value* locs = member(*acc, "locations"); locs && locs->is_array()) {
      seed.account.locations.clear();
      for (const json::Value& l : locs->as_array())
        seed.account.locations.push_back({text(l, "locationId").value_or(""), text(l, "locationName").value_or("")});
    }
  }
  if (const json::Value* routes = member(root, "crm"); routes && routes->is_array()) {
    for (const json::Value& r : routes->as_array()) {
      SeedRoute route;
      route.method = text(r, "method").value_or("GET");
      route.path = text(r, "path").value_or("/");
      if (const json::Value* q = member(r, "query"); q && q->is_object())
        for (const auto& [k, v] : q->as_object())
          if (v.is_string()) route.query.emplace_back(k, v.as_string());
      route.body_contains = text(r, "bodyContains");
      if (const json::Value* s = member(r, "status"); s && s->is_number()) route.status = static_cast<int>(s->as_number().as_i64());
      const json::Value* answer = member(r, "answer");
      route.answer = answer ? json::to_text(*answer) : "{}";
      seed.crm.push_back(std::move(route));
    }
  }
  return seed;
}

void install_crm_routes(FakeServer& crm, const std::vector<SeedRoute>& routes) {
  // Group the routes by method and pattern; the first match of a group wins.
  crm.on("GET", "*", Reply::json(R"({"message":"Not found in the demo data"})", 404));
  crm.on("POST", "*", Reply::json(R"({"message":"Not found in the demo data"})", 404));
  crm.on("PUT", "*", Reply::json(R"({"message":"Not found in the demo data"})", 404));
  crm.on("DELETE", "*", Reply::json(R"({"message":"Not found in the demo data"})", 404));
  auto shared = std::make_shared<std::vector<SeedRoute>>(routes);
  for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
    std::vector<std::string> patterns;
    for (const auto& r : *shared)
      if (r.method == method && std::find(patterns.begin(), patterns.end(), r.path) == patterns.end())
        patterns.push_back(r.path);
    // A later registration wins in FakeServer: register the general ones first.
    for (auto it = patterns.rbegin(); it != patterns.rend(); ++it) {
      std::string m = method, pattern = *it;
      crm.on(m, pattern, [shared, m, pattern](const RecordedRequest& req) {
        auto auth = req.header("Authorization").value_or("");
        if (auth.rfind("Bearer crm-", 0) != 0) return Reply::json(R"({"message":"Invalid JWT"})", 401);
        auto pairs = net::form_decode(req.query);
        for (const auto& r : *shared) {
          if (r.method != m || r.path != pattern) continue;
          bool ok = true;
          for (const auto& want : r.query)
            ok = ok && std::find(pairs.begin(), pairs.end(), want) != pairs.end();
          if (r.body_contains) ok = ok && req.body.find(*r.body_contains) != std::string::npos;
          if (ok) return Reply::json(r.answer, r.status);
        }
        return Reply::json(R"({"message":"Not found in the demo data"})", 404);
      });
    }
  }
}

}  // namespace kz::fakes
