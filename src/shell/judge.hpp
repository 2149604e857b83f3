#pragma once
// The permission judge: decides every call of the page before anything runs,
// by the page's origin, the calling window and web view, and the table.

#include <optional>
#include <string>
#include <string_view>

#include "config/permissions.hpp"
#include "util/result.hpp"

namespace kz::shell {

// Where a call came from.
struct CallSite {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = false;  // the page's address is one of the app's own
};

// The internal command through which the page collects a message queued on
// one of its channels; it is never refused.
inline constexpr std::string_view kChannelFetchCommand = "plugin:channel|fetch";

struct Verdict {
  bool allowed = false;
  bool own_command = false;                               // goes to the command dispatcher
  const config::PermissionScope* global_scope = nullptr;  // the plugin's scope, if any
  std::string refusal;                                    // set when not allowed
};

// "*" matches any run of characters ("/" included); everything else is literal.
bool glob_match(std::string_view pattern, std::string_view text);

Verdict judge_call(const config::WindowPermissions& table, std::string_view name, const CallSite& site);

std::string not_allowed_text(std::string_view name);

// The opener's address check; the error is the refusal text.
Result<Unit, std::string> check_open_url(const config::PermissionScope* scope, std::string_view url,
                                         const std::optional<std::string>& with);

// What the window does with a navigation of its page or of a frame in it.
// It loads only the app's own pages and the empty documents of frames
// ("about:blank", "about:srcdoc"); everything else is refused. A refused link
// that the user activated (a click or the keyboard, in a frame where the link
// scripts do not run, such as an e-mail's) goes to the system's default
// program instead, when the opener's scope admits its address.
struct NavigationVerdict {
  bool load = false;
  std::optional<std::string> open_outside;
};
NavigationVerdict judge_navigation(const config::WindowPermissions& table, std::string_view url,
                                   bool user_activated_link);

// The shell plugin's open pattern: "mailto:", "tel:", "http://" or "https://",
// then a word character, then at least one more character on the same line.
inline constexpr std::string_view kShellOpenPattern = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";
Result<Unit, std::string> check_shell_open(std::string_view path);

}  // namespace kz::shell
