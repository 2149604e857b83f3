// Dispatch overhead: a call of a trivial command from dispatch to its answer,
// through the pool, beside the same body called directly.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "commands/dispatcher.hpp"

using namespace kz;
using Clock = std::chrono::steady_clock;

namespace {
commands::Outcome ping(commands::Args& a) {
  auto id = a.text("id");
  auto n = a.opt_i64("n");
  return commands::Outcome::success(json::to_json(id) + (n ? "1" : "0"));
}
constexpr commands::Entry kTable[] = {{"get_auth_state", &ping}, {"ping", &ping}};
}  // namespace

int main() {
  runtime::StateRegistry state;
  commands::Dispatcher d(state, nullptr, runtime::shared_pool(), kTable);
  auto args = json::parse(R"({"id":"abc","n":5})");
  constexpr int kCalls = 100000;

  // Sequential round trips: dispatch, run on a pool worker, answer.
  std::mutex mu;
  std::condition_variable cv;
  bool answered = false;
  auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i) {
    commands::Call c{"ping", *args, commands::Reply([&](commands::Outcome) {
                       std::lock_guard l(mu);
                       answered = true;
                       cv.notify_one();
                     })};
    d.dispatch(c);
    std::unique_lock l(mu);
    cv.wait(l, [&] { return answered; });
    answered = false;
  }
  double per_call = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCalls;

  // The same argument reading and body, without the pool hop.
  const commands::Entry* e = commands::find_command("ping", kTable);
  commands::Call direct{"ping", *args, commands::Reply()};
  start = Clock::now();
  for (int i = 0; i < kCalls; ++i) (void)commands::Dispatcher::run(*e, direct, state, nullptr);
  double per_run = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCalls;

  std::printf("dispatch round trip (pool hop + args + body + reply): %.2f us/call\n", per_call);
  std::printf("args + body without the pool hop:                     %.3f us/call\n", per_run);
  std::printf("dispatch overhead:                                    %.2f us/call\n", per_call - per_run);
  return 0;
}
