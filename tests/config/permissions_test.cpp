// The permission table of the window "main".
#include <gtest/gtest.h>

#include <map>

#include "config/context.hpp"

namespace kz::config {
namespace {

// Every allowed key is "plugin:<module>|<command>" with one grant, for local origin and window
// "main" only; nothing is denied.
TEST(WindowPermissions, DefaultSetsOfCoreAndPlugins) {
  WindowPermissions p = build_window_permissions();
  EXPECT_EQ(p.allowed.size(), 102u);
  EXPECT_TRUE(p.denied.empty());
  EXPECT_FALSE(p.own_commands_listed);
  std::map<std::string, int> per_module;
  for (const auto& [key, grants] : p.allowed) {
    ASSERT_TRUE(key.starts_with("plugin:")) << key;
    ASSERT_EQ(grants.size(), 1u) << key;
    EXPECT_EQ(grants[0].origin, Origin::Local);
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"});
    EXPECT_TRUE(grants[0].webview_patterns.empty());
    // 7 is the length of "plugin:", so "plugin:menu|x" counts toward "menu".
    per_module[key.substr(7, key.find('|') - 7)]++;
  }
  // The module counts add up to the 102 keys checked above.
  const std::map<std::string, int> expected = {
      {"app", 8},     {"deep-link", 1}, {"event", 4}, {"image", 5}, {"menu", 22},   {"opener", 2},  {"path", 8},
      {"process", 2}, {"resources", 1}, {"shell", 1}, {"tray", 12}, {"updater", 4}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_module, expected);
  for (const char* k : {"plugin:app|version", "plugin:updater|check", "plugin:updater|download_and_install",
                        "plugin:process|restart", "plugin:event|listen", "plugin:event|unlisten", "plugin:shell|open",
                        "plugin:opener|open_url", "plugin:window|is_focused", "plugin:path|join"})
    EXPECT_TRUE(p.allowed.contains(k)) << k;
  // Commands that the default sets leave out and must stay refused.
  for (const char* k : {"plugin:window|set_title", "plugin:shell|execute", "plugin:opener|open_path",
                        "plugin:deep-link|register", "plugin:webview|create_webview", "plugin:app|app_hide"})
    EXPECT_FALSE(p.allowed.contains(k)) << k;

  // The opener module is the only one with a global scope; it allows mail, phone and web URLs.
  ASSERT_EQ(p.global_scopes.size(), 1u);
  const PermissionScope& opener = p.global_scopes.at("opener");
  EXPECT_EQ(opener.allow_urls, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny_urls.empty());
}

}  // namespace
}  // namespace kz::config
