#pragma once
// A whole account session wired to the fakes, for tests that go through the
// dispatcher: the fake account server, a fake CRM, the TokenStore,
// GhlClientFactory and AuthState registered as managed state, and an
// application handle that records the URLs it is asked to open.
//
//   kz::fakes::SessionRig rig;                       // signed in as the fake's user
//   rig.crm.on("GET", "/contacts/{}", Reply::json(...));
//   auto out = rig.call("get_contact", R"({"locationId":"loc-1","contactId":"c1"})");
//   EXPECT_EQ(out, Outcome::success(...));

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/state.hpp"
#include "commands/call.hpp"
#include "fakes/account_server.hpp"
#include "fakes/fake_server.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/token_store.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/state.hpp"

namespace kz::fakes {

class FakeApp : public runtime::AppHandle {
 public:
  Result<Unit, std::string> open_url(const std::string& url) override;
  void emit(std::string_view event, std::string payload_json) override;

  std::vector<std::string> opened() const;
  std::vector<std::pair<std::string, std::string>> events() const;
  // When set, open_url fails with this text.
  std::optional<std::string> fail_with;
  // Called (on the command's thread) after a URL was "opened".
  std::function<void(const std::string&)> on_open;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
  std::vector<std::pair<std::string, std::string>> events_;
};

struct RigOptions {
  // The session token held at the start; the fake account server accepts it.
  std::optional<std::string> session_token = std::string("fake-session-token");
  std::chrono::milliseconds account_timeout{15000};
  std::chrono::milliseconds crm_connect_timeout{15000};
  std::chrono::seconds crm_stall_timeout{60};
  std::chrono::milliseconds crm_total_timeout{std::chrono::minutes(5)};
  std::size_t crm_max_body = net::kDefaultMaxBody;
  AccountConfig account;
  // Base URLs to use instead of the fakes' (a closed port, to test refusals).
  std::optional<std::string> account_url;
  std::optional<std::string> crm_url;
};

class SessionRig {
 public:
  explicit SessionRig(RigOptions options = {});

  FakeAccountServer account;
  FakeServer crm;
  std::shared_ptr<ghl::TokenStore> store;
  std::shared_ptr<ghl::GhlClientFactory> factory;
  std::shared_ptr<auth::AuthState> auth;
  runtime::StateRegistry state;
  FakeApp app;

  // Runs the command through commands::Dispatcher::run with the JSON object
  // text as its arguments; an unknown name answers "Command X not found".
  commands::Outcome call(std::string_view name, std::string_view args_json = "{}");
  // The same with raw bytes as the payload.
  commands::Outcome call_bytes(std::string_view name, commands::Bytes bytes);
};

}  // namespace kz::fakes
