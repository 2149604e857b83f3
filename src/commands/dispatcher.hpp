#pragma once
// The command dispatcher: finds a call's name among the command table and
// runs the command as its own task, never on the window thread. Commands
// that may wait on a peer run in the network lane, where each command name
// is a kind of its own with its share of the workers; commands answered
// from the process's own state run in the local lane and never wait behind
// the network.

#include <cstdint>
#include <span>
#include <string_view>

#include "commands/args.hpp"
#include "commands/call.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/pool.hpp"
#include "runtime/state.hpp"

namespace kz::commands {

using Body = Outcome (*)(Args&);

enum class Lane : std::uint8_t {
  Network,  // may wait on a peer: the network, the browser's sign-in
  Local,    // quick work on the process's own state
};

struct Entry {
  std::string_view name;
  Body body;
  Lane lane = Lane::Network;  // a command not marked local may wait
  // Searches the page starts anew on every keystroke: when they queue, the
  // newest (the one the user waits for) starts first.
  runtime::Order order = runtime::Order::Arrival;
};

// The pools the dispatcher starts tasks on.
struct Lanes {
  runtime::Pool& local;
  runtime::Pool& network;
};
inline Lanes shared_lanes() { return {runtime::local_pool(), runtime::shared_pool()}; }

// Every command of the table (commands/table.cpp).
std::span<const Entry> command_table();

// Exact, case-sensitive, whole-name match; nullptr when unknown.
const Entry* find_command(std::string_view name, std::span<const Entry> table = command_table());

// The answer to a call whose task could not be started.
std::string not_started_text(std::string_view name);

class Dispatcher {
 public:
  Dispatcher(const runtime::StateRegistry& state, runtime::AppHandle* app, Lanes lanes = shared_lanes(),
             std::span<const Entry> table = command_table())
      : state_(state), app_(app), lanes_(lanes), table_(table) {}
  // Both lanes on one pool (tests and tools).
  Dispatcher(const runtime::StateRegistry& state, runtime::AppHandle* app, runtime::Pool& pool,
             std::span<const Entry> table = command_table())
      : Dispatcher(state, app, Lanes{pool, pool}, table) {}

  // Takes the call (moving from it) and starts its task when the name is
  // known; otherwise leaves it untouched and returns false.
  bool dispatch(Call& call);

  // Runs a call to the end on the calling thread (tests and tools).
  static Outcome run(const Entry& entry, const Call& call, const runtime::StateRegistry& state,
                     runtime::AppHandle* app);

 private:
  const runtime::StateRegistry& state_;
  runtime::AppHandle* app_;
  Lanes lanes_;
  std::span<const Entry> table_;
};

}  // namespace kz::commands
