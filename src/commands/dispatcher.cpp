/*
 * Looks up a call's command by name and runs its body as a pool task, so the window thread never
 * runs it. Anything the body throws becomes a failed answer, so every task that runs replies once.
 * dispatch moves the call into shared ownership, so the task can outlive the caller's Call. The
 * task and the not-started path answer through that same Reply.
 */
#include "commands/dispatcher.hpp"

#include <exception>
#include <memory>

#include "util/text.hpp"

namespace kz::commands {

const Entry* find_command(std::string_view name, std::span<const Entry> table) {
  for (const Entry& e : table) {
    // The search is linear over the table. The size test rejects most names before any characters
    // are compared.
    if (e.name.size() == name.size() && e.name == name) return &e;
  }
  return nullptr;
}

Outcome Dispatcher::run(const Entry& entry, const Call& call, const runtime::StateRegistry& state,
                        runtime::AppHandle* app) {
  Args args(entry.name, call.args, state, app);
  try {
    return entry.body(args);
  } catch (ArgFailure& f) {
    return Outcome::failure(std::move(f.text));
  } catch (const std::exception& e) {
    return Outcome::failure(e.what());
  }
}

std::string not_started_text(std::string_view name) {
  return "Command " + echo_prefix(name) + " could not be started: no thread is free to run it";
}

bool Dispatcher::dispatch(Call& call) {
  const Entry* entry = find_command(call.name, table_);
  if (!entry) return false;
  auto owned = std::make_shared<Call>(std::move(call));
  runtime::Pool& lane = entry->lane == Lane::Local ? lanes_.local : lanes_.network;
  const bool started = lane.spawn(
      entry->name,
      [entry, owned, this] {
        Outcome o = run(*entry, *owned, state_, app_);
        owned->reply.send(std::move(o));
      },
      entry->order);
  // A refused task never runs its lambda, so the reply is answered here. dispatch still returns
  // true because the name was found.
  if (!started) owned->reply.send(Outcome::failure(not_started_text(owned->name)));
  return true;
}

}  // namespace kz::commands
