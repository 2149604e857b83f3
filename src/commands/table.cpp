// The command table: a name and the row that reads its arguments in order
// and calls its body. Rows are grouped by the module that owns the body.

#include "commands/dispatcher.hpp"
#include "shell/token_commands.hpp"

namespace kz::commands {

namespace {
constexpr Entry kTable[] = {
    {"", nullptr},  // placeholder until the first module adds its rows

    // The session token kept between runs in protected per-user storage.
    {"save_session_token", shell::save_session_token},
    {"load_session_token", shell::load_session_token},
    {"clear_session_token", shell::clear_session_token},
};
}  // namespace

std::span<const Entry> command_table() { return {kTable + 1, std::size(kTable) - 1}; }

}  // namespace kz::commands
