#include "app/assembly.hpp"

#include <cstdio>
#include <cstdlib>

#include "ai/commands.hpp"
#include "app/deep_link.hpp"
#include "auth/state.hpp"
#include "ghl/client_factory.hpp"
#include "ghl/settings.hpp"
#include "ghl/token_store.hpp"
#include "shell/bridge.hpp"
#include "shell/token_commands.hpp"

namespace kz::app {

void create_managed_state(runtime::StateRegistry& state) {
  // The session objects: the TokenStore shared by GhlClientFactory and
  // AuthState, registered GhlClientFactory first. The base URLs are the
  // build-time https values or the environment's loopback/https overrides;
  // a bad override ends start-up.
  auto endpoints = ghl::endpoints_from_environment();
  if (!endpoints) {
    std::fprintf(stderr, "kestrovane-zidad: %s\n", endpoints.error().c_str());
    std::exit(1);
  }
  auto store = std::make_shared<ghl::TokenStore>(endpoints->account_base_url, std::nullopt);
  ghl::CrmSettings crm;
  crm.base_url = endpoints->crm_base_url;
  state.manage(std::make_shared<ghl::GhlClientFactory>(store, std::move(crm)));
  state.manage(std::make_shared<auth::AuthState>(store));

  // The page's access to the protected per-user token store.
  state.manage(std::make_shared<shell::SessionTokenVault>(shell::SessionTokenVault{shell::platform_secret_store()}));
}

Result<Unit, std::string> subscribe_deep_links(shell::App& app) {
  // The handler reaches AuthState through the managed state, which lives as
  // long as the process.
  const runtime::StateRegistry& state = app.state();
  app.listen(std::string(shell::kDeepLinkEvent),
             [&state](const std::string& payload) { handle_deep_link(state, payload); });
  return Unit{};
}

Result<Unit, std::string> open_local_services(shell::App& app, runtime::StateRegistry& state,
                                              const std::filesystem::path& data_dir) {
  (void)app;
  if (auto why = ai::register_ai_state(state, data_dir))
    std::fprintf(stderr, "kestrovane-zidad: the AI memory is unavailable: %s\n", ai::ai_error_text(*why).c_str());
  return Unit{};
}

}  // namespace kz::app
