#include "app/setup.hpp"

#include "app/assembly.hpp"
#include "app/data_dir.hpp"

namespace kz::app {

Result<Unit, std::string> setup_app(shell::App& app, runtime::StateRegistry& state) {
  if (auto r = subscribe_deep_links(app); !r) return r;

  // The developer tools stay off in the window "main"; a missing window is no error.
  if (shell::Window* main = app.window("main")) main->set_devtools_enabled(false);

  auto dir = resolve_data_dir(app.context().config.identifier);
  if (!dir) return err(std::move(dir).error());
  if (auto made = create_data_dir(dir.value()); !made) return err(std::move(made).error());

  return open_local_services(app, state, dir.value());
}

}  // namespace kz::app
