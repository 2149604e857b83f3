// The application menu and its event.
#include "app/menu.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

namespace kz::app {
namespace {

using Kind = shell::MenuItem::Kind;

TEST(AppMenu, HelpEndsWithSeparatorAndUpdateItem) {
  // add_update_item returns the menu with the update entry added under Help, and the top level
  // keeps the four default submenus in order.
  shell::Menu m = add_update_item(shell::default_menu("Kestrovane Zidad"));
  std::vector<std::string> titles;
  for (const auto& s : m.items) titles.push_back(s.text);
  EXPECT_EQ(titles, (std::vector<std::string>{"File", "Edit", "Window", "Help"}));

  const shell::MenuItem* help = m.find(shell::kHelpSubmenuId);
  ASSERT_NE(help, nullptr);
  ASSERT_EQ(help->items.size(), 3u);
  EXPECT_EQ(help->items[0].kind, Kind::Predefined);
  EXPECT_EQ(help->items[0].predefined, shell::Predefined::About);
  EXPECT_EQ(help->items[1].kind, Kind::Separator);
  EXPECT_TRUE(help->items[1].text.empty());
  const shell::MenuItem& item = help->items[2];
  EXPECT_EQ(item.kind, Kind::Custom);
  EXPECT_EQ(item.id, "check-for-updates");
  EXPECT_EQ(item.text, "Check for Updates\xE2\x80\xA6");
  // 20 bytes: 17 for the plain words plus three for the escaped byte sequence, so this checks the
  // byte size, not a count of characters.
  EXPECT_EQ(item.text.size(), 20u);
  EXPECT_TRUE(item.enabled);
  // Every item a user can reach has a label.
  for (const auto& sub : m.items)
    for (const auto& i : sub.items)
      if (i.kind != Kind::Separator) {
        // The submenu title is printed on failure so the submenu holding the unlabelled item is
        // named.
        EXPECT_FALSE(i.text.empty()) << sub.text;
      }
}

TEST(AppMenu, HelpIsFoundByItsIdNotItsTitle) {
  shell::Menu renamed = shell::default_menu("X");
  // Renaming the title still gives Help three items, because the lookup goes by kHelpSubmenuId.
  renamed.items.back().text = "Hilfe";
  EXPECT_EQ(add_update_item(renamed).items.back().items.size(), 3u);

  // No Help submenu, or an item with that id that is no submenu: unchanged.
  shell::Menu none = shell::default_menu("X");
  // Help is the last submenu, so dropping it leaves three submenus, and add_update_item then adds
  // nothing.
  none.items.pop_back();
  EXPECT_EQ(add_update_item(none).items.size(), 3u);
  EXPECT_EQ(add_update_item(none).find("check-for-updates"), nullptr);

  shell::Menu flat;
  // A custom item carrying the Help id but no children is not treated as a submenu, so nothing is
  // added under it.
  flat.items.push_back(shell::MenuItem::custom(std::string(shell::kHelpSubmenuId), "Help"));
  shell::Menu out = add_update_item(flat);
  ASSERT_EQ(out.items.size(), 1u);
  EXPECT_TRUE(out.items[0].items.empty());
}

struct Recorder : runtime::AppHandle {
  std::vector<std::pair<std::string, std::string>> events;
  Result<Unit, std::string> open_url(const std::string&) override { return Unit{}; }
  // Records each event name and payload in order so the test can compare the whole sequence at
  // once.
  void emit(std::string_view e, std::string p) override { events.emplace_back(std::string(e), std::move(p)); }
};

TEST(AppMenu, OnlyTheUpdateItemSendsItsEvent) {
  Recorder app;
  // Only an exact id sends the event. A trailing space, a different case or an empty id sends
  // nothing, so the two exact ids give two events, each with payload null.
  for (const char* id :
       {"check-for-updates", "quit", "check-for-updates ", "Check-for-updates", "", "check-for-updates"})
    on_menu_event(app, id);
  using E = std::pair<std::string, std::string>;
  EXPECT_EQ(app.events, (std::vector<E>{{"check-for-updates", "null"}, {"check-for-updates", "null"}}));
}

}  // namespace
}  // namespace kz::app
