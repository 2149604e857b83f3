#pragma once
// The setup hook: runs once on the main thread after the window exists.

#include "runtime/state.hpp"
#include "shell/shell.hpp"

namespace kz::app {

Result<Unit, std::string> setup_app(shell::App& app, runtime::StateRegistry& state);

}  // namespace kz::app
