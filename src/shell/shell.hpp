#pragma once
// The platform contract: the application with its one window and web view,
// plug-ins with their page scripts and commands, the hooks of start-up, events
// to the page and to native listeners. A backend (gtk/) implements run().

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/call.hpp"
#include "config/context.hpp"
#include "runtime/app_handle.hpp"
#include "runtime/state.hpp"
#include "shell/menu.hpp"
#include "shell/secret_store.hpp"
#include "util/result.hpp"

namespace kz::shell {

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Switches the web view's developer tools; false when it cannot.
  virtual bool set_devtools_enabled(bool enabled) = 0;
};

// A native listener gets the event's payload as JSON text.
using EventHandler = std::function<void(const std::string& payload_json)>;

// The running application. open_url and emit (from AppHandle) may be called
// from any thread; everything else only on the main thread.
class App : public runtime::AppHandle {
 public:
  virtual const config::AppContext& context() const = 0;
  virtual const runtime::StateRegistry& state() const = 0;
  virtual Window* window(std::string_view label) = 0;
  // Subscribes a native listener for the life of the process.
  virtual std::uint64_t listen(std::string event, EventHandler handler) = 0;
  // Opens the URL with the system's default handler and reports the outcome
  // on the main thread.
  virtual void open_url_async(std::string url, std::function<void(Result<Unit, std::string>)> done) = 0;
  // Ends the event loop and starts the program again with the same arguments.
  virtual void restart() = 0;
};

// One call of a plug-in command, judged and allowed.
struct PluginCall {
  std::string name;  // the whole key, "plugin:MODULE|COMMAND"
  std::variant<json::Value, commands::Bytes> args;
  const config::PermissionScope* scope = nullptr;  // the plugin's global scope, if any
  commands::Reply reply;
};
// Runs on the main thread; answers through call.reply, now or later.
using PluginCommand = std::function<void(App&, PluginCall&)>;

struct Plugin {
  std::string name;                       // the MODULE of "plugin:MODULE|COMMAND"
  std::vector<std::string> page_scripts;  // added to every page at document start
  std::map<std::string, PluginCommand, std::less<>> commands;
};

struct Hooks {
  std::function<Result<Menu, std::string>(App&)> build_menu;
  std::function<void(App&, std::string_view item_id)> on_menu_event;
  std::function<Result<Unit, std::string>(App&)> setup;
  // The own-command dispatcher: false when it declines the name.
  std::function<bool(App&, commands::Call&)> invoke;
};

struct Builder {
  std::vector<Plugin> plugins;  // in registration order
  std::shared_ptr<runtime::StateRegistry> state = std::make_shared<runtime::StateRegistry>();
  Hooks hooks;
};

struct RunOptions {
  int argc = 0;
  char** argv = nullptr;
  // Where the web view keeps local storage and the like; empty: nothing kept.
  std::filesystem::path web_data_dir;
};

// The backend's protected per-user store (the platform's secret service).
std::shared_ptr<SecretStore> platform_secret_store();

// Builds the application, runs its event loop on this thread and returns the
// process's exit code once the loop ends.
int run(Builder builder, config::AppContext context, RunOptions options);

}  // namespace kz::shell
