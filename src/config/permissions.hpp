#pragma once
// The window's permission table: which shell and plugin commands
// ("plugin:MODULE|COMMAND") the page may call, from which pages, with which
// scopes. The program's own commands are not listed and not judged here.

#include <map>
#include <string>
#include <vector>

namespace kz::config {

enum class Origin { Local, Remote };

struct CommandGrant {
  Origin origin = Origin::Local;
  std::vector<std::string> window_patterns;   // globs over window labels
  std::vector<std::string> webview_patterns;  // globs over web view labels
};

// Allow and deny lists handed to a plugin's command; each entry is a glob over
// the whole address ("*" is any run of characters, "/" included).
struct PermissionScope {
  std::vector<std::string> allow_urls;
  std::vector<std::string> deny_urls;
};

struct WindowPermissions {
  std::map<std::string, std::vector<CommandGrant>, std::less<>> allowed;
  std::map<std::string, std::vector<CommandGrant>, std::less<>> denied;
  std::map<std::string, PermissionScope, std::less<>> global_scopes;  // by plugin name
  bool own_commands_listed = false;
};

// The fixed table of the window "main": the default sets of the shell's core
// modules and of the five plugins.
WindowPermissions build_window_permissions();

}  // namespace kz::config
