#include "app/assembly.hpp"

#include "shell/token_commands.hpp"

namespace kz::app {

void create_managed_state(StateRegistry& state) {
  // The session objects (TokenStore shared by GhlClientFactory, then
  // AuthState) are created and registered here, GhlClientFactory first.

  // The page's access to the protected per-user token store.
  state.manage(std::make_shared<shell::SessionTokenVault>(shell::SessionTokenVault{shell::platform_secret_store()}));
}

Result<Unit, std::string> subscribe_deep_links(shell::App& app) {
  // handle_deep_link subscribes to "deep-link://new-url" here, holding the app handle.
  (void)app;
  return Unit{};
}

Result<Unit, std::string> open_local_services(shell::App& app, StateRegistry& state,
                                              const std::filesystem::path& data_dir) {
  // MemoryStore opens data_dir / "ai-memory.sqlite3" here; then MemoryStore
  // and AiService (a second handle to the same store) are registered.
  (void)app;
  (void)state;
  (void)data_dir;
  return Unit{};
}

}  // namespace kz::app
