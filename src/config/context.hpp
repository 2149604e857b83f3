#pragma once
// What start-up hands to the shell: the configuration, the embedded front
// end, the package details and the window's permission table.

#include <cstdint>
#include <vector>

#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "config/permissions.hpp"

namespace kz::config {

struct AppContext {
  AppConfig config;
  AssetTable assets;
  std::vector<std::uint8_t> window_icon;  // 32 x 32 RGBA, rows top to bottom
  PackageDetails package;
  WindowPermissions permissions;
};

// The release values, or the test overrides KESTROVANE_UPDATE_URL,
// KESTROVANE_UPDATE_CA and KESTROVANE_UPDATE_PUBKEY where they are set.
UpdaterSettings updater_settings_from_environment(UpdaterSettings settings);

// Built once at start-up, on the context thread.
AppContext build_app_context(AssetTable assets);

}  // namespace kz::config
