#include "config/context.hpp"

namespace kz::config {

AppContext build_app_context(AssetTable assets) {
  AppContext ctx;
  ctx.assets = assets;
  ctx.permissions = build_window_permissions();
  return ctx;
}

}  // namespace kz::config
