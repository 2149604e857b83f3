#pragma once
// The application menu: the shell's default menu bar with "Check for
// Updates…" at the end of Help, and the handler of its items.

#include <string_view>

#include "shell/shell.hpp"

namespace kz::app {

inline constexpr std::string_view kCheckForUpdatesId = "check-for-updates";
inline constexpr std::string_view kCheckForUpdatesText = "Check for Updates\u2026";

Result<shell::Menu, std::string> build_app_menu(shell::App& app);
// The default menu with the separator and the update item at the end of the
// submenu marked as Help; a menu without one comes back unchanged.
shell::Menu add_update_item(shell::Menu menu);
// Sends "check-for-updates" (payload null) for that item; other items do nothing here.
void on_menu_event(runtime::AppHandle& app, std::string_view item_id);

}  // namespace kz::app
