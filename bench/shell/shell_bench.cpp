// IPC round trips in the real web view (the bare channel, a plug-in call
// answered on the main thread, own commands with results of 100 B, 64 KiB and
// 1 MB), cold start to the page's first frame, and the resident memory of all
// the app's processes after start and after the round trips.
//
// Run under a display and a session bus, e.g. bench/shell/run.sh.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "json/json.hpp"
#include "shell/bridge.hpp"
#include "shell/shell.hpp"

namespace kz::config {
AssetTable bench_page_assets();
}

namespace {
using namespace kz;

const auto g_main_entry = std::chrono::steady_clock::now();

// Seconds since this process was started by the kernel.
double since_process_start() {
  std::ifstream stat("/proc/self/stat");
  std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream rest(s.substr(s.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22 && rest >> field; ++i) {
  }
  double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - start;
}

struct Proc {
  int pid;
  int ppid;
  std::string name;
};

std::vector<Proc> processes() {
  std::vector<Proc> out;
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string n = e.path().filename();
    if (n.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(e.path() / "stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    auto open = s.find('('), close = s.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(s.substr(close + 2));
    std::string state;
    int ppid = 0;
    rest >> state >> ppid;
    out.push_back({std::stoi(n), ppid, s.substr(open + 1, close - open - 1)});
  }
  return out;
}

long kib(const std::string& file, const std::string& key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
  return 0;
}

void report_memory() {
  auto all = processes();
  std::vector<int> ours{getpid()};
  for (std::size_t i = 0; i < ours.size(); ++i)
    for (const auto& p : all)
      if (p.ppid == ours[i]) ours.push_back(p.pid);
  long rss = 0, pss = 0;
  for (int pid : ours) {
    std::string name;
    for (const auto& p : all)
      if (p.pid == pid) name = p.name;
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    long r = kib(dir + "status", "VmRSS:"), s = kib(dir + "smaps_rollup", "Pss:");
    rss += r;
    pss += s;
    std::printf("  %-22s pid %-7d RSS %7.1f MiB  PSS %7.1f MiB\n", name.c_str(), pid, r / 1024.0, s / 1024.0);
  }
  std::printf("  all %zu processes: RSS %.1f MiB, PSS %.1f MiB\n", ours.size(), rss / 1024.0, pss / 1024.0);
}

void print_timing(const char* what, const json::Value& v) {
  auto num = [&](const char* k) {
    const json::Value* x = v.find(k);
    return x && x->is_number() ? x->as_number().as_f64() : 0.0;
  };
  std::printf("  %-34s %5.0f calls: median of batch means %6.0f us (batches %.0f..%.0f us)\n", what, num("n"),
              num("medianUs"), num("minUs"), num("maxUs"));
}

// A result of exactly `bytes` bytes of JSON: one string.
commands::Outcome bench_blob(commands::Args& a) {
  const auto bytes = static_cast<std::size_t>(std::max<std::int64_t>(a.value<std::int64_t>("bytes"), 2));
  std::string s = "\"";
  s.append(bytes - 2, 'x');
  s += '"';
  return commands::Outcome::success(std::move(s));
}

commands::Outcome bench_first_frame(commands::Args&) {
  const double from_main =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - g_main_entry).count() * 1000;
  std::printf("cold start to the page's first frame: %.0f ms from process start, %.0f ms from main()\n",
              since_process_start() * 1000, from_main);
  std::printf("resident memory after start:\n");
  report_memory();
  std::printf("IPC round trip from the page (await invoke):\n");
  std::fflush(stdout);
  return commands::Outcome::success("null");
}

commands::Outcome bench_print(commands::Args& a) {
  print_timing(a.text("what").c_str(), a.value<json::Value>("timing"));
  std::fflush(stdout);
  return commands::Outcome::success("null");
}

commands::Outcome bench_done(commands::Args&) {
  std::printf("resident memory after the round trips:\n");
  report_memory();
  std::fflush(stdout);
  std::_Exit(0);
}

constexpr commands::Entry kTable[] = {
    {"bench_blob", bench_blob},
    {"bench_first_frame", bench_first_frame},
    {"bench_print", bench_print},
    {"bench_done", bench_done},
};
}  // namespace

int main(int argc, char** argv) {
  auto ctx = config::build_app_context(config::bench_page_assets());
  // Its own identity, so it never hands over to a running app.
  ctx.config.identifier += ".Bench";
  shell::Builder b;
  auto state = b.state;
  auto dispatcher = std::make_shared<std::optional<commands::Dispatcher>>();
  b.hooks.invoke = [state, dispatcher](shell::App& app, commands::Call& call) {
    if (!*dispatcher) dispatcher->emplace(*state, &app, runtime::shared_pool(), kTable);
    return (*dispatcher)->dispatch(call);
  };
  // The web view's data goes under HOME (run.sh gives each run a fresh one).
  const char* home = std::getenv("HOME");
  shell::RunOptions options{argc, argv,
                            home ? std::filesystem::path(home) / "kz-bench-webview" : std::filesystem::path()};
  return shell::run(std::move(b), std::move(ctx), options);
}
