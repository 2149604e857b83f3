/*
 * Decides whether a call from a page may run, and where links may go. judge_call refuses any
 * command outside the "plugin:" namespace unless a local page sends it while the table does not
 * list own commands. It always admits the channel fetch command, lets a matching deny grant win
 * over any allow grant, and attaches the plugin's global scope to an allowed call. check_open_url
 * and judge_navigation apply a scope's deny globs and then its allow globs to an address, and
 * check_shell_open tests the shell open pattern by hand. Refusal texts quote the name through
 * echo_prefix.
 */
#include "shell/judge.hpp"

#include <vector>

#include "shell/origin.hpp"
#include "util/text.hpp"

namespace kz::shell {

// Trace for pattern "a*c" and text "abc": 'a' matches, the star records p=1 and mark=1, then 'c'
// against 'b' fails. The match retries from p=2 and t=2, 'c' matches, and p ends at 3, so the
// result is true.
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with one back-track point per star.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Backtrack to just after the last star and let it absorb one more character of the text.
      // Earlier stars keep what they already matched.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string not_allowed_text(std::string_view name) {
  std::string s = "Command ";
  s += echo_prefix(name);
  s += " not allowed by ACL";
  return s;
}

namespace {
constexpr std::string_view kPluginPrefix = "plugin:";

// The origin must agree exactly: a Local grant serves only local sites, and any other origin
// serves only remote ones. A grant with no patterns never applies.
bool grant_applies(const config::CommandGrant& g, const CallSite& site) {
  if ((g.origin == config::Origin::Local) != site.local) return false;
  for (const auto& w : g.window_patterns)
    if (glob_match(w, site.window_label)) return true;
  for (const auto& w : g.webview_patterns)
    if (glob_match(w, site.webview_label)) return true;
  return false;
}

// Precondition: the key starts with "plugin:". For example, "plugin:opener|open_url" gives
// "opener", and a key with no '|' gives everything after the prefix.
std::string_view plugin_of(std::string_view key) {
  key.remove_prefix(kPluginPrefix.size());
  return key.substr(0, key.find('|'));
}
}  // namespace

Verdict judge_call(const config::WindowPermissions& table, std::string_view name, const CallSite& site) {
  Verdict v;
  const bool plugin = name.starts_with(kPluginPrefix);
  if (!plugin) {
    // Own commands are not in the table; from the app's pages they go to the
    // dispatcher, from any other page they are found nowhere and refused.
    if (site.local && !table.own_commands_listed) {
      v.allowed = true;
      v.own_command = true;
      return v;
    }
    v.refusal = not_allowed_text(name);
    return v;
  }
  if (name == kChannelFetchCommand) {
    v.allowed = true;
    return v;
  }
  // Deny grants are checked first, so a matching deny refuses the call even when an allow grant
  // would also match.
  if (auto d = table.denied.find(name); d != table.denied.end()) {
    for (const auto& g : d->second) {
      if (grant_applies(g, site)) {
        v.refusal = not_allowed_text(name);
        return v;
      }
    }
  }
  auto a = table.allowed.find(name);
  if (a != table.allowed.end()) {
    for (const auto& g : a->second) {
      if (grant_applies(g, site)) {
        v.allowed = true;
        // The scope is found by plugin name, and global_scope points into the table, so the
        // verdict must not outlive it.
        if (auto s = table.global_scopes.find(plugin_of(name)); s != table.global_scopes.end())
          v.global_scope = &s->second;
        return v;
      }
    }
  }
  v.refusal = not_allowed_text(name);
  return v;
}

Result<Unit, std::string> check_open_url(const config::PermissionScope* scope, std::string_view url,
                                         const std::optional<std::string>& with) {
  auto refuse = [&] {
    std::string s = "Not allowed to open url ";
    s += echo_prefix(url);
    if (with) {
      s += " with ";
      s += echo_prefix(*with);
    }
    return err(std::move(s));
  };
  // A null scope, meaning the plugin has none, refuses every address.
  if (!scope) return refuse();
  for (const auto& d : scope->deny_urls)
    if (glob_match(d, url)) return refuse();
  // No allow entry names a program: an address is admitted only for the default handler.
  if (with) return refuse();
  for (const auto& a : scope->allow_urls)
    if (glob_match(a, url)) return Unit{};
  return refuse();
}

NavigationVerdict judge_navigation(const config::WindowPermissions& table, std::string_view url,
                                   bool user_activated_link) {
  // The app's own pages and the empty frame documents load in place, with nothing opened outside.
  if (is_app_url(url) || url == "about:blank" || url == "about:srcdoc") return {true, std::nullopt};
  // An empty verdict means do not load and do not open outside, so the navigation is simply
  // dropped.
  if (!user_activated_link) return {};
  const auto scope = table.global_scopes.find(std::string_view("opener"));
  if (scope == table.global_scopes.end() || !check_open_url(&scope->second, url, std::nullopt)) return {};
  return {false, std::string(url)};
}

Result<Unit, std::string> check_shell_open(std::string_view path) {
  auto word = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (!path.starts_with(prefix)) continue;
    std::string_view rest = path.substr(prefix.size());
    // This stands in for the pattern: a word character, then at least one more character.
    // "mailto:a" is refused because nothing follows the 'a', while "mailto:ab" passes.
    if (rest.size() >= 2 && word(rest[0]) && rest[1] != '\n') return Unit{};
  }
  std::string s = "Scoped command argument at position 0 was found, but failed regex validation ";
  s += kShellOpenPattern;
  return err(std::move(s));
}

}  // namespace kz::shell
