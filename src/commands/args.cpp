/*
 * Builds the error texts the argument readers throw, and holds the out-of-line parts of Args:
 * reaching the application handle, finding a key in the call's JSON object and checking a text's
 * length. Every failure here is thrown as ArgFailure, whose text the dispatcher returns as the
 * call's failed answer. A bytes payload fails at the first argument a command looks up, not when
 * the call arrives.
 */
#include "commands/args.hpp"

#include "util/text.hpp"

namespace kz::commands {

// For key "id", command "get_contact" and reason "r", this gives: invalid args `id` for command
// `get_contact`: r
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason) {
  std::string s = "invalid args `";
  s += key;
  s += "` for command `";
  s += command;
  s += "`: ";
  s += reason;
  return s;
}

std::string not_found_text(std::string_view command) {
  std::string s = "Command ";
  s += echo_prefix(command);
  s += " not found";
  return s;
}

runtime::AppHandle& Args::app() {
  // With no handle given to the dispatcher, a command that asks for it fails the same way a bad
  // argument would.
  if (!app_) throw ArgFailure{"the application handle is not available to command `" + std::string(command_) + "`"};
  return *app_;
}

const json::Value* Args::find_optional(std::string_view key) {
  if (std::holds_alternative<Bytes>(args_)) {
    std::string reason = "command " + std::string(command_) + " expected a value for key " + std::string(key) +
                         " but the IPC call used a bytes payload";
    throw ArgFailure{invalid_args_text(key, command_, reason)};
  }
  // A missing key gives nullptr here; opt treats that and a null value alike, as nothing.
  return std::get<json::Value>(args_).find(key);
}

const json::Value& Args::find(std::string_view key, bool) {
  if (const json::Value* v = find_optional(key)) return *v;
  std::string reason = "command " + std::string(command_) + " missing required key " + std::string(key);
  throw ArgFailure{invalid_args_text(key, command_, reason)};
}

void Args::check_length(std::string_view key, const std::string& text, std::size_t max_bytes) const {
  if (text.size() > max_bytes)
    throw ArgFailure{invalid_args_text(
        key, command_, "a text of at most " + size_text(max_bytes) + " is expected, got " + size_text(text.size()))};
}

std::string Args::state_missing_text(std::string_view key) const {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command_) +
         "`; it must be registered at start-up";
}

}  // namespace kz::commands
