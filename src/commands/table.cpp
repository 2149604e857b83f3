// The command table: a name and the row that reads its arguments in order
// and calls its body. Rows are grouped by the module that owns the body.

#include "commands/dispatcher.hpp"

namespace kz::commands {

namespace {
constexpr Entry kTable[] = {
    {"", nullptr},  // placeholder until the first module adds its rows
};
}  // namespace

std::span<const Entry> command_table() { return {kTable + 1, std::size(kTable) - 1}; }

}  // namespace kz::commands
