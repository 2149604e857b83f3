/*
 * Builds the menu bar by adding the update item to the shell's default menu under Help, and turns
 * a click on that item into a "check-for-updates" event for the page.
 */
#include "app/menu.hpp"

namespace kz::app {

Result<shell::Menu, std::string> build_app_menu(shell::App& app) {
  return add_update_item(shell::default_menu(app.context().package.name));
}

shell::Menu add_update_item(shell::Menu menu) {
  shell::MenuItem* help = menu.find(shell::kHelpSubmenuId);
  if (!help || help->kind != shell::MenuItem::Kind::Submenu) return menu;
  help->items.push_back(shell::MenuItem::separator());
  help->items.push_back(shell::MenuItem::custom(std::string(kCheckForUpdatesId), std::string(kCheckForUpdatesText)));
  return menu;
}

void on_menu_event(runtime::AppHandle& app, std::string_view item_id) {
  if (item_id == kCheckForUpdatesId) app.emit("check-for-updates", "null");
}

}  // namespace kz::app
