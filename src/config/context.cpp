#include "config/context.hpp"

#include <cstdlib>
#include <stdexcept>

#include "config/version.hpp"
#include "config/window_icon.hpp"

namespace kz::config {

UpdaterSettings updater_settings_from_environment(UpdaterSettings settings) {
  // Tests point the updater at a loopback release server; the updater still
  // refuses anything but https and checks certificates against this CA.
  if (const char* url = std::getenv("KESTROVANE_UPDATE_URL"); url && *url) settings.endpoint = url;
  if (const char* ca = std::getenv("KESTROVANE_UPDATE_CA"); ca && *ca) settings.ca_file = ca;
  if (const char* key = std::getenv("KESTROVANE_UPDATE_PUBKEY"); key && *key) settings.pubkey = key;
  return settings;
}

AppContext build_app_context(AssetTable assets) {
  AppContext ctx;
  ctx.config.version = kAppVersion;
  ctx.config.updater = updater_settings_from_environment(ctx.config.updater);
  auto version = SemVer::parse(ctx.config.version);
  if (!version) throw std::runtime_error("the configured version is not a semantic version");
  ctx.package.version = *version;
  ctx.assets = std::move(assets);
  ctx.window_icon.assign(kWindowIcon, kWindowIcon + kWindowIconBytes);
  ctx.permissions = build_window_permissions();
  return ctx;
}

}  // namespace kz::config
