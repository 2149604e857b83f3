/*
 * Each of the three command bodies takes the SessionTokenVault state registered as "vault" and
 * calls its SecretStore under the one fixed entry, then turns the result into a command outcome.
 */
#include "shell/token_commands.hpp"

#include "json/json.hpp"

namespace kz::shell {

namespace {
SecretStore& store_of(commands::Args& args) {
  auto& vault = args.state<SessionTokenVault>("vault");
  // An empty store becomes an argument failure, so the page receives this text as the command's
  // error.
  if (!vault.store) throw commands::ArgFailure{"no secure storage is available"};
  return *vault.store;
}
}  // namespace

commands::Outcome save_session_token(commands::Args& args) {
  std::string token = args.text("token", commands::kMaxTokenBytes);
  auto& store = store_of(args);
  auto r = store.save(kSessionTokenEntry, token);
  return commands::respond(std::move(r));
}

commands::Outcome load_session_token(commands::Args& args) {
  auto r = store_of(args).load(kSessionTokenEntry);
  if (!r) return commands::Outcome::failure(std::move(r).error());
  // A missing secret is answered with JSON null; a present token is answered as a JSON string.
  if (!r.value()) return commands::Outcome::success("null");
  std::string out;
  json::write_string(out, *r.value());
  return commands::Outcome::success(std::move(out));
}

commands::Outcome clear_session_token(commands::Args& args) {
  return commands::respond(store_of(args).clear(kSessionTokenEntry));
}

}  // namespace kz::shell
