#pragma once
// A fake account server and a fake CRM on loopback, a GhlClientFactory over
// them, and the dispatcher's synchronous run of one named command.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/token_store.hpp"
#include "runtime/state.hpp"

namespace kz::commands {
inline void PrintTo(const Outcome& o, std::ostream* os) { *os << (o.ok ? "ok: " : "failure: ") << o.text; }
}  // namespace kz::commands

namespace kz::ghl::testing {

struct CrmRig {
  fakes::FakeAccountServer account;
  fakes::FakeServer crm;
  std::shared_ptr<TokenStore> store = std::make_shared<TokenStore>(account.base_url(), "fake-session-token");
  std::shared_ptr<GhlClientFactory> factory;
  runtime::StateRegistry state;

  // `adjust` changes the CRM settings before the factory is made (shorter
  // bounds, say).
  explicit CrmRig(const std::function<void(CrmSettings&)>& adjust = {}) {
    CrmSettings settings{crm.base_url(), {}, std::chrono::seconds(15), std::chrono::seconds(60)};
    if (adjust) adjust(settings);
    factory = std::make_shared<GhlClientFactory>(store, std::move(settings));
    state.manage(factory);
  }

  commands::Outcome run(const std::string& name, const std::string& args) {
    const commands::Entry* entry = commands::find_command(name);
    EXPECT_NE(entry, nullptr) << name;
    if (!entry) return {};
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed.ok()) << args;
    commands::Call call{name, parsed.ok() ? *parsed : json::Value(), commands::Reply()};
    return commands::Dispatcher::run(*entry, call, state, nullptr);
  }
};

// "Name: value" of every header as received, but those the HTTP client adds
// on its own (Host, Content-Length).
inline std::vector<std::string> sent_headers(const fakes::RecordedRequest& r) {
  std::vector<std::string> out;
  for (const auto& h : r.headers) {
    if (h.name == "Host" || h.name == "Content-Length") continue;
    out.push_back(h.name + ": " + h.value);
  }
  return out;
}

}  // namespace kz::ghl::testing
