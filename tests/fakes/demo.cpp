// kz_demo: the fake account server and the fake CRM on loopback, seeded
// with sample data, for a working inbox without an account.
//
//   kz_demo [--seed FILE] -- APP_BINARY [args...]
//       starts both fakes, sets KESTROVANE_ACCOUNT_URL and KESTROVANE_CRM_URL
//       for the child, runs it and stops when it exits (its exit status).
//   kz_demo [--seed FILE] --serve
//       starts both fakes, prints the two variables and serves until
//       SIGINT/SIGTERM or until stdin closes (for end-to-end tests).
//
// Sign in with any e-mail address and the code 123456.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/account_server.hpp"
#include "fakes/seed.hpp"

#ifndef KZ_DEMO_SEED
#define KZ_DEMO_SEED "demo_seed.json"
#endif

namespace {

volatile sig_atomic_t g_stop = 0;
volatile pid_t g_child = 0;

void on_signal(int sig) {
  g_stop = 1;
  if (g_child > 0) ::kill(g_child, sig);
}

int usage() {
  std::fprintf(stderr, "usage: kz_demo [--seed FILE] -- APP_BINARY [args...]\n       kz_demo [--seed FILE] --serve\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string seed_path = KZ_DEMO_SEED;
  bool serve = false;
  int app_index = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) {
      seed_path = argv[++i];
    } else if (a == "--serve") {
      serve = true;
    } else if (a == "--") {
      app_index = i + 1;
      break;
    } else {
      return usage();
    }
  }
  if (!serve && (app_index < 0 || app_index >= argc)) return usage();

  std::string error;
  auto seed = kz::fakes::read_seed(seed_path, error);
  if (!seed) {
    std::fprintf(stderr, "kz_demo: %s\n", error.c_str());
    return 1;
  }
  kz::fakes::FakeAccountServer account(seed->account);
  kz::fakes::FakeServer crm;
  kz::fakes::install_crm_routes(crm, seed->crm);
  ::setenv("KESTROVANE_ACCOUNT_URL", account.base_url().c_str(), 1);
  ::setenv("KESTROVANE_CRM_URL", crm.base_url().c_str(), 1);

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);

  std::fprintf(stderr, "kz_demo: account server %s, CRM %s; sign in with any e-mail and the code %s\n",
               account.base_url().c_str(), crm.base_url().c_str(), seed->account.code.c_str());

  if (serve) {
    std::printf("KESTROVANE_ACCOUNT_URL=%s\nKESTROVANE_CRM_URL=%s\n", account.base_url().c_str(),
                crm.base_url().c_str());
    std::fflush(stdout);
    while (!g_stop) {
      pollfd p{0, POLLIN, 0};
      int rc = ::poll(&p, 1, 200);
      if (rc > 0) {
        char buf[256];
        if (::read(0, buf, sizeof buf) <= 0) break;  // stdin closed
      }
    }
    return 0;
  }

  pid_t pid = ::fork();
  if (pid < 0) {
    std::perror("kz_demo: fork");
    return 1;
  }
  if (pid == 0) {
    ::execvp(argv[app_index], argv + app_index);
    std::fprintf(stderr, "kz_demo: cannot start %s: %s\n", argv[app_index], std::strerror(errno));
    ::_exit(127);
  }
  g_child = pid;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  g_child = 0;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}
