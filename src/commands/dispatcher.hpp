#pragma once
// The command dispatcher: finds a call's name among the command table and
// runs the command as its own task on the pool, never on the window thread.

#include <span>
#include <string_view>

#include "runtime/state.hpp"
#include "commands/args.hpp"
#include "commands/call.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/pool.hpp"

namespace kz::commands {

using Body = Outcome (*)(Args&);
struct Entry {
  std::string_view name;
  Body body;
};

// Every command of the table (commands/table.cpp).
std::span<const Entry> command_table();

// Exact, case-sensitive, whole-name match; nullptr when unknown.
const Entry* find_command(std::string_view name, std::span<const Entry> table = command_table());

// The answer to a call whose task could not be started.
std::string not_started_text(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(const runtime::StateRegistry& state, runtime::AppHandle* app, runtime::Pool& pool = runtime::shared_pool(),
             std::span<const Entry> table = command_table())
      : state_(state), app_(app), pool_(pool), table_(table) {}

  // Takes the call (moving from it) and starts its task when the name is
  // known; otherwise leaves it untouched and returns false.
  bool dispatch(Call& call);

  // Runs a call to the end on the calling thread (tests and tools).
  static Outcome run(const Entry& entry, const Call& call, const runtime::StateRegistry& state, runtime::AppHandle* app);

 private:
  const runtime::StateRegistry& state_;
  runtime::AppHandle* app_;
  runtime::Pool& pool_;
  std::span<const Entry> table_;
};

}  // namespace kz::commands
