/*
 * Implements the fake application handle, which records opened URLs and emitted events under one
 * mutex. Also implements the rig that builds a signed-in session over the fakes and runs commands
 * through the dispatcher. The token store is built first, then the client factory and auth state
 * that share it, and only those two are registered as managed state.
 */
#include "fakes/session_rig.hpp"

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"
#include "json/json.hpp"

namespace kz::fakes {

Result<Unit, std::string> FakeApp::open_url(const std::string& url) {
  // A set fail_with fails before anything is recorded, so opened() lists only successful opens and
  // on_open is not called.
  if (fail_with) return err(*fail_with);
  {
    std::lock_guard lock(mu_);
    opened_.push_back(url);
  }
  // on_open runs after the lock is released, so the callback may itself call opened() or events().
  if (on_open) on_open(url);
  return Unit{};
}

void FakeApp::emit(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mu_);
  events_.emplace_back(std::string(event), std::move(payload_json));
}

// Returns a copy taken under the lock, so the caller's list is not affected by opens that happen
// later.
std::vector<std::string> FakeApp::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

std::vector<std::pair<std::string, std::string>> FakeApp::events() const {
  std::lock_guard lock(mu_);
  return events_;
}

// Members are built in declaration order, so account and crm already exist when their base URLs
// are read. An explicit account_url or crm_url replaces them.
SessionRig::SessionRig(RigOptions options)
    : account(options.account),
      store(std::make_shared<ghl::TokenStore>(options.account_url.value_or(account.base_url()), options.session_token,
                                              ghl::AccountSettings{options.account_timeout, {}})),
      factory(std::make_shared<ghl::GhlClientFactory>(store, ghl::CrmSettings{options.crm_url.value_or(crm.base_url()),
                                                                              {},
                                                                              options.crm_connect_timeout,
                                                                              options.crm_stall_timeout,
                                                                              options.crm_total_timeout,
                                                                              options.crm_max_body})),
      auth(std::make_shared<auth::AuthState>(store)) {
  state.manage(factory);
  state.manage(auth);
}

commands::Outcome SessionRig::call(std::string_view name, std::string_view args_json) {
  const commands::Entry* entry = commands::find_command(name);
  if (!entry) return commands::Outcome::failure(commands::not_found_text(name));
  auto args = json::parse(args_json);
  // Arguments that are not JSON fail here without reaching the dispatcher. An unknown name is
  // reported before the arguments are parsed.
  if (!args) return commands::Outcome::failure("test: arguments are not JSON: " + args.error().message);
  commands::Call c{std::string(name), std::move(args).value(), {}};
  return commands::Dispatcher::run(*entry, c, state, &app);
}

commands::Outcome SessionRig::call_bytes(std::string_view name, commands::Bytes bytes) {
  const commands::Entry* entry = commands::find_command(name);
  if (!entry) return commands::Outcome::failure(commands::not_found_text(name));
  // The same lookup as call(), but the bytes go to the dispatcher as they are, without parsing.
  commands::Call c{std::string(name), std::move(bytes), {}};
  return commands::Dispatcher::run(*entry, c, state, &app);
}

}  // namespace kz::fakes
