#pragma once
// The one place that knows the service modules: it creates the managed state
// before the window and does the services' part of the setup hook.

#include <filesystem>

#include "runtime/state.hpp"
#include "shell/shell.hpp"

namespace kz::app {

// Start-up, before the window: the session objects and the token vault, in
// their registration order.
void create_managed_state(runtime::StateRegistry& state);

// The setup hook's service steps: subscribe the deep-link handler (first),
// then open the memory store in the data folder and register its state. A
// memory file that cannot be opened does not end start-up: the store then
// answers every AI command with the reason.
Result<Unit, std::string> subscribe_deep_links(shell::App& app);
Result<Unit, std::string> open_local_services(shell::App& app, runtime::StateRegistry& state,
                                              const std::filesystem::path& data_dir);

}  // namespace kz::app
