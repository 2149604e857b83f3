/*
 * Starts the program: registers the managed state and plug-ins, installs the menu, setup and
 * invoke hooks, builds the application context on a thread with a large stack, and then hands
 * everything to the shell's run loop.
 */
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/assembly.hpp"
#include "app/data_dir.hpp"
#include "app/menu.hpp"
#include "app/setup.hpp"
#include "commands/dispatcher.hpp"
#include "shell/bridge.hpp"

namespace kz::app {

namespace {
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Shared by the caller and the worker thread; the caller reads it only after pthread_join, which
// orders the worker's writes before that read.
struct ContextJob {
  std::optional<config::AppContext> context;
  bool failed = false;
};

// Builds the context on a thread with an 8 MiB stack and waits for it.
config::AppContext build_context_on_thread() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attr, kContextStack) == 0 &&
                 pthread_create(
                     &thread, &attr,
                     [](void* p) -> void* {
                       auto* j = static_cast<ContextJob*>(p);
                       try {
                         // Every exception is caught here because one leaving the thread function
                         // would end the process; the failure is reported through failed instead.
                         j->context = config::build_app_context(config::embedded_assets());
                       } catch (...) {
                         j->failed = true;
                       }
                       return nullptr;
                     },
                     &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::fputs("error: the generated application context failed during creation\n", stderr);
    std::exit(101);
  }
  return std::move(*job.context);
}
}  // namespace

int run(int argc, char** argv) {
  shell::Builder builder;
  create_managed_state(*builder.state);

  builder.plugins.push_back(shell::opener_plugin());
  builder.plugins.push_back(shell::shell_plugin());
  builder.plugins.push_back(shell::deep_link_plugin());
  builder.plugins.push_back(shell::updater_plugin());
  builder.plugins.push_back(shell::process_plugin());

  auto state = builder.state;
  // The dispatcher is made on the first invoke, once an App exists to give it; the shared optional
  // lets every copy of the hook use the same instance.
  auto dispatcher = std::make_shared<std::optional<commands::Dispatcher>>();
  builder.hooks.build_menu = build_app_menu;
  builder.hooks.on_menu_event = [](shell::App& app, std::string_view id) { on_menu_event(app, id); };
  builder.hooks.setup = [state](shell::App& app) { return setup_app(app, *state); };
  builder.hooks.invoke = [state, dispatcher](shell::App& app, commands::Call& call) {
    if (!*dispatcher) dispatcher->emplace(*state, &app);
    return (*dispatcher)->dispatch(call);
  };

  config::AppContext context = build_context_on_thread();

  shell::RunOptions options{argc, argv, {}};
  // A folder that cannot be resolved or created leaves web_data_dir unset instead of ending
  // start-up.
  if (auto dir = resolve_data_dir(context.config.identifier)) {
    if (create_data_dir(dir.value())) options.web_data_dir = dir.value() / "webview";
  }
  return shell::run(std::move(builder), std::move(context), options);
}

}  // namespace kz::app
