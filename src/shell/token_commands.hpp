#pragma once
// The own commands that keep the session token between runs, over the
// protected per-user store. The dispatcher sees only these bodies.

#include <memory>
#include <string_view>

#include "commands/args.hpp"
#include "shell/secret_store.hpp"

namespace kz::shell {

inline constexpr std::string_view kSessionTokenEntry = "kestrovane-inbox:sessionToken";

// Managed state: the store the three commands use.
struct SessionTokenVault {
  std::shared_ptr<SecretStore> store;
};

commands::Outcome save_session_token(commands::Args& args);   // {token} -> null
commands::Outcome load_session_token(commands::Args& args);   // {} -> token or null
commands::Outcome clear_session_token(commands::Args& args);  // {} -> null

}  // namespace kz::shell
