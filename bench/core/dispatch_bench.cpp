// Dispatch overhead: a call of a trivial command from dispatch to its answer,
// through each lane, beside the same body called directly; then how long a
// local call and a network call of another command take while a thousand
// calls of one command wait on their peer in the network lane.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <future>
#include <mutex>
#include <vector>

#include "commands/dispatcher.hpp"

using namespace kz;
using Clock = std::chrono::steady_clock;

namespace {
commands::Outcome ping(commands::Args& a) {
  auto id = a.text("id");
  auto n = a.opt_i64("n");
  return commands::Outcome::success(json::to_json(id) + (n ? "1" : "0"));
}
std::shared_future<void> door;
commands::Outcome wait_for_peer(commands::Args& a) {
  door.wait();
  return ping(a);
}
constexpr commands::Entry kTable[] = {
    {"get_auth_state", &ping, commands::Lane::Local},
    {"ping", &ping},
    {"search_conversations", &wait_for_peer},
};

double micros_since(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Sequential round trips of one command: dispatch, run on a worker, answer.
double round_trip_us(commands::Dispatcher& d, const char* name, const json::Value& args, int calls) {
  std::mutex mu;
  std::condition_variable cv;
  bool answered = false;
  auto start = Clock::now();
  for (int i = 0; i < calls; ++i) {
    commands::Call c{name, args, commands::Reply([&](commands::Outcome) {
                       std::lock_guard l(mu);
                       answered = true;
                       cv.notify_one();
                     })};
    d.dispatch(c);
    std::unique_lock l(mu);
    cv.wait(l, [&] { return answered; });
    answered = false;
  }
  return micros_since(start) / calls;
}

// One call's time from dispatch to answer, in microseconds.
double one_call_us(commands::Dispatcher& d, const char* name, const json::Value& args) {
  std::promise<void> answered;
  auto start = Clock::now();
  commands::Call c{name, args, commands::Reply([&](commands::Outcome) { answered.set_value(); })};
  d.dispatch(c);
  answered.get_future().wait();
  return micros_since(start);
}
}  // namespace

int main() {
  runtime::StateRegistry state;
  commands::Dispatcher d(state, nullptr, commands::shared_lanes(), kTable);
  auto args = json::parse(R"({"id":"abc","n":5})");
  constexpr int kCalls = 100000;

  double local_call = round_trip_us(d, "get_auth_state", *args, kCalls);
  double network_call = round_trip_us(d, "ping", *args, kCalls);

  // The same argument reading and body, without the pool hop.
  const commands::Entry* e = commands::find_command("ping", kTable);
  commands::Call direct{"ping", *args, commands::Reply()};
  auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) (void)commands::Dispatcher::run(*e, direct, state, nullptr);
  double per_run = micros_since(start) / kCalls;

  std::printf("dispatch round trip, local lane (pool hop + args + body + reply):   %.2f us/call\n", local_call);
  std::printf("dispatch round trip, network lane (pool hop + args + body + reply): %.2f us/call\n", network_call);
  std::printf("args + body without the pool hop:                                  %.3f us/call\n", per_run);
  std::printf("dispatch overhead (local, network):                                %.2f, %.2f us/call\n",
              local_call - per_run, network_call - per_run);

  // A thousand calls of one command held by their peer: the others still pass.
  std::promise<void> open;
  door = open.get_future().share();
  constexpr int kPending = 1000;
  std::vector<std::future<void>> pending;
  for (int i = 0; i < kPending; ++i) {
    auto answered = std::make_shared<std::promise<void>>();
    pending.push_back(answered->get_future());
    commands::Call c{"search_conversations", *args,
                     commands::Reply([answered](commands::Outcome) { answered->set_value(); })};
    d.dispatch(c);
  }
  double worst_local = 0, worst_network = 0;
  for (int i = 0; i < 100; ++i) {
    worst_local = std::max(worst_local, one_call_us(d, "get_auth_state", *args));
    worst_network = std::max(worst_network, one_call_us(d, "ping", *args));
  }
  std::printf("with %d calls of one command pending (%zu running, %zu queued):\n", kPending,
              runtime::shared_pool().running("search_conversations"), runtime::shared_pool().queued());
  std::printf("  slowest of 100 local calls:                                      %.1f us\n", worst_local);
  std::printf("  slowest of 100 network calls of another command:                 %.1f us\n", worst_network);
  open.set_value();
  start = Clock::now();
  for (auto& f : pending) f.wait();
  std::printf("  the %d pending calls answered %.1f ms after their peer let go; workers then: %zu network, %zu local\n",
              kPending, micros_since(start) / 1000, runtime::shared_pool().workers(), runtime::local_pool().workers());
  return 0;
}
