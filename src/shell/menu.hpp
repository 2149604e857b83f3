#pragma once
// The menu bar as the backend shows it: a tree of submenus, the shell's
// predefined items (their work is the backend's), custom items that report
// their id to the menu-event hook, and separators.

#include <string>
#include <string_view>
#include <vector>

namespace kz::shell {

enum class Predefined { CloseWindow, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll, Minimize, Maximize, About };

struct MenuItem {
  enum class Kind { Custom, Predefined, Separator, Submenu };
  Kind kind = Kind::Custom;
  std::string id;    // custom items and submenus
  std::string text;  // the label users and assistive technology see
  bool enabled = true;
  Predefined predefined = Predefined::About;
  std::vector<MenuItem> items;  // submenus

  static MenuItem custom(std::string id, std::string text, bool enabled = true) {
    MenuItem m;
    m.kind = Kind::Custom;
    m.id = std::move(id);
    m.text = std::move(text);
    m.enabled = enabled;
    return m;
  }
  static MenuItem separator() {
    MenuItem m;
    m.kind = Kind::Separator;
    return m;
  }
};

struct Menu {
  std::vector<MenuItem> items;
  // Depth-first lookup by id; nullptr when absent.
  MenuItem* find(std::string_view id);
};

// The id by which the default menu marks its Help submenu.
inline constexpr std::string_view kHelpSubmenuId = "__help_submenu";

// File, Edit, Window and Help with the shell's predefined items.
Menu default_menu(std::string_view app_name);

}  // namespace kz::shell
