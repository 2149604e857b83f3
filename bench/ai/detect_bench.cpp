// ai_detect_providers with neither server running: wall time per call.
// First with nothing listening on the two default ports (refused at once),
// then with two loopback listeners that never answer, so both probes run
// into their 1.5 s time-out: in parallel the call takes about 1.5 s, one
// after the other it would take 3 s.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ai/commands.hpp"
#include "commands/dispatcher.hpp"

namespace {

// A listener that takes connections into its backlog and never answers.
int silent_listener(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(fd, 16);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  port = ntohs(addr.sin_port);
  return fd;
}

double run(int rounds) {
  kz::runtime::StateRegistry reg;
  const auto* entry = kz::commands::find_command("ai_detect_providers");
  double worst = 0, total = 0;
  for (int i = 0; i < rounds; ++i) {
    kz::commands::Call c{"ai_detect_providers", kz::json::Value::object({}), {}};
    auto t0 = std::chrono::steady_clock::now();
    auto o = kz::commands::Dispatcher::run(*entry, c, reg, nullptr);
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    total += s;
    if (s > worst) worst = s;
    if (i == 0) std::printf("  answer: %s\n", o.text.c_str());
  }
  std::printf("  mean %.3f s, worst %.3f s over %d calls\n", total / rounds, worst, rounds);
  return worst;
}

}  // namespace

int main() {
  std::printf("default addresses (nothing expected to listen on ports 1234 and 11434):\n");
  ::unsetenv("KZ_AI_LMSTUDIO_URL");
  ::unsetenv("KZ_AI_OLLAMA_URL");
  run(20);

  int lm_port = 0, ollama_port = 0;
  int a = silent_listener(lm_port), b = silent_listener(ollama_port);
  ::setenv("KZ_AI_LMSTUDIO_URL", ("http://127.0.0.1:" + std::to_string(lm_port) + "/v1").c_str(), 1);
  ::setenv("KZ_AI_OLLAMA_URL", ("http://127.0.0.1:" + std::to_string(ollama_port)).c_str(), 1);
  std::printf("two servers that accept and never answer (goal: under 1.6 s):\n");
  double worst = run(3);
  std::printf("  %s\n", worst < 1.6 ? "within the goal" : "ABOVE the goal");
  ::close(a);
  ::close(b);
  return 0;
}
