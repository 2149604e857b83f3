/*
 * Builds the shell's default menu bar from small item factories and finds items by id with a
 * recursive depth-first search.
 */
#include "shell/menu.hpp"

namespace kz::shell {

namespace {
MenuItem predefined(Predefined p, std::string text) {
  MenuItem m;
  m.kind = MenuItem::Kind::Predefined;
  m.predefined = p;
  m.text = std::move(text);
  return m;
}
MenuItem submenu(std::string id, std::string text, std::vector<MenuItem> items) {
  MenuItem m;
  m.kind = MenuItem::Kind::Submenu;
  m.id = std::move(id);
  m.text = std::move(text);
  m.items = std::move(items);
  return m;
}

MenuItem* find_in(std::vector<MenuItem>& items, std::string_view id) {
  for (auto& m : items) {
    // Separators and predefined items are never matched by id. A submenu is compared before its
    // children are searched, and with duplicate ids the first item in order wins.
    if (m.kind != MenuItem::Kind::Separator && m.kind != MenuItem::Kind::Predefined && m.id == id) return &m;
    if (m.kind == MenuItem::Kind::Submenu)
      if (MenuItem* f = find_in(m.items, id)) return f;
  }
  return nullptr;
}
}  // namespace

MenuItem* Menu::find(std::string_view id) { return find_in(items, id); }

// The submenus are File, Edit, Window and Help, in that order. Help carries kHelpSubmenuId so
// callers can find it with Menu::find. With app_name "Foo", the About item reads "About Foo".
Menu default_menu(std::string_view app_name) {
  Menu m;
  m.items.push_back(
      submenu("__file_submenu", "File",
              {predefined(Predefined::CloseWindow, "Close Window"), predefined(Predefined::Quit, "Quit")}));
  m.items.push_back(
      submenu("__edit_submenu", "Edit",
              {predefined(Predefined::Undo, "Undo"), predefined(Predefined::Redo, "Redo"), MenuItem::separator(),
               predefined(Predefined::Cut, "Cut"), predefined(Predefined::Copy, "Copy"),
               predefined(Predefined::Paste, "Paste"), predefined(Predefined::SelectAll, "Select All")}));
  m.items.push_back(submenu("__window_submenu", "Window",
                            {predefined(Predefined::Minimize, "Minimize"), predefined(Predefined::Maximize, "Maximize"),
                             predefined(Predefined::CloseWindow, "Close Window")}));
  m.items.push_back(
      submenu(std::string(kHelpSubmenuId), "Help", {predefined(Predefined::About, "About " + std::string(app_name))}));
  return m;
}

}  // namespace kz::shell
