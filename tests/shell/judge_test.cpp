// The permission judge over the real table of the window "main".
#include "shell/judge.hpp"

#include <gtest/gtest.h>

#include "commands/args.hpp"
#include "config/permissions.hpp"
#include "shell/origin.hpp"

namespace kz::shell {
namespace {

// The table is built once, on first use, as a function-local static and shared by every test here;
// a test that needs changes copies it first.
const config::WindowPermissions& table() {
  static const config::WindowPermissions t = config::build_window_permissions();
  return t;
}

TEST(Judge, CallsByOriginWindowAndKey) {
  // CallSite takes the window label, the web view label and whether the page is local; "other" is
  // a local page in a window and web view both labelled "settings".
  const CallSite local{"main", "main", true}, remote{"main", "main", false}, other{"settings", "settings", true};
  struct Case {
    const char* name;
    CallSite site;
    bool allowed;
    bool own;
  } cases[] = {
      // own commands: straight to the dispatcher from our pages, refused elsewhere
      {"get_auth_state", local, true, true},
      {"no_such_command", local, true, true},  // the dispatcher answers "not found"
      {"get_auth_state", remote, false, false},
      {"get_auth_state", other, true, true},
      // what the page calls
      {"plugin:app|version", local, true, false},
      {"plugin:event|listen", local, true, false},
      {"plugin:event|unlisten", local, true, false},
      {"plugin:shell|open", local, true, false},
      {"plugin:opener|open_url", local, true, false},
      {"plugin:updater|check", local, true, false},
      {"plugin:updater|download_and_install", local, true, false},
      {"plugin:process|restart", local, true, false},
      // granted although the page never calls them
      {"plugin:window|is_focused", local, true, false},
      {"plugin:path|join", local, true, false},
      // not granted
      {"plugin:window|set_title", local, false, false},
      {"plugin:shell|execute", local, false, false},
      {"plugin:opener|open_path", local, false, false},
      {"plugin:deep-link|register", local, false, false},
      {"plugin:process|kill", local, false, false},
      {"plugin:nothing|here", local, false, false},
      {"plugin:", local, false, false},
      // keys are exact
      {"plugin:App|version", local, false, false},
      {"plugin:app|version ", local, false, false},
      {"plugin:app|Version", local, false, false},
      // remote pages and other windows get no plugin command
      {"plugin:app|version", remote, false, false},
      {"plugin:app|version", other, false, false},
      {"plugin:event|listen", other, false, false},
      // the channel collector is exempt everywhere
      {"plugin:channel|fetch", remote, true, false},
  };
  // Each case checks the verdict's two flags. A refused call must also carry the exact refusal
  // text, which repeats the command name between fixed words.
  for (const auto& c : cases) {
    Verdict v = judge_call(table(), c.name, c.site);
    EXPECT_EQ(v.allowed, c.allowed) << c.name << " local=" << c.site.local << " window=" << c.site.window_label;
    EXPECT_EQ(v.own_command, c.own) << c.name;
    if (!c.allowed) {
      EXPECT_EQ(v.refusal, std::string("Command ") + c.name + " not allowed by ACL");
    }
  }
  // The opener's URL grant carries a pointer to its global scope, which check_open_url needs;
  // shell|open is granted with none.
  EXPECT_NE(judge_call(table(), "plugin:opener|open_url", local).global_scope, nullptr);
  EXPECT_EQ(judge_call(table(), "plugin:shell|open", local).global_scope, nullptr);
}

// Works on a copy of the table, so adding deny and grant entries leaves the shared static
// untouched for the other tests.
TEST(Judge, DenyEntriesWinOverGrants) {
  config::WindowPermissions t = table();
  // The deny entry is local origin with window pattern "main" and no web view patterns; it refuses
  // a command the table otherwise grants to this very site.
  t.denied["plugin:app|version"].push_back({config::Origin::Local, {"main"}, {}});
  Verdict v = judge_call(t, "plugin:app|version", {"main", "main", true});
  EXPECT_FALSE(v.allowed);
  EXPECT_EQ(v.refusal, "Command plugin:app|version not allowed by ACL");
  // a web view label pattern alone also grants
  t.allowed["plugin:window|set_title"].push_back({config::Origin::Local, {}, {"main"}});
  // The window label "other" matches no window pattern, yet the call is admitted because its web
  // view label "main" matches the new entry's web view pattern.
  EXPECT_TRUE(judge_call(t, "plugin:window|set_title", {"other", "main", true}).allowed);
}

// Only '*' is special, standing for any run of characters including none; '?' is literal, matching
// is case-sensitive and must cover the whole text, so "main" does not match "main2".
TEST(Judge, GlobMatch) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "a/b", true},
      {"https://*", "https://", true},
      {"https://*", "https://x/y?z", true},
      {"https://*", "http://x", false},
      {"https://*", "HTTPS://x", false},
      {"a*b*c", "axxbyyc", true},
      {"a*b*c", "axxbyy", false},
      {"*.png", "a.png.png", true},
      {"m?in", "main", false},
      {"", "", true},
  };
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

TEST(Judge, OpenerUrlScope) {
  // at() throws if the table has no "opener" scope, which fails the test rather than reading an
  // empty scope.
  const config::PermissionScope& scope = table().global_scopes.at("opener");
  struct Case {
    const char* url;
    std::optional<std::string> with;
    const char* refusal;  // nullptr: admitted
  } cases[] = {
      {"https://example.com/a?b#c", std::nullopt, nullptr},
      {"http://example.com", std::nullopt, nullptr},
      {"mailto:someone@example.com", std::nullopt, nullptr},
      {"tel:+4912345", std::nullopt, nullptr},
      {"https://", std::nullopt, nullptr},
      {"file:///etc/passwd", std::nullopt, "Not allowed to open url file:///etc/passwd"},
      {"ftp://example.com", std::nullopt, "Not allowed to open url ftp://example.com"},
      {"HTTPS://example.com", std::nullopt, "Not allowed to open url HTTPS://example.com"},
      {"javascript:alert(1)", std::nullopt, "Not allowed to open url javascript:alert(1)"},
      {"", std::nullopt, "Not allowed to open url "},
      {"https://example.com", std::string("firefox"), "Not allowed to open url https://example.com with firefox"},
  };
  for (const auto& c : cases) {
    auto r = check_open_url(&scope, c.url, c.with);
    if (!c.refusal) {
      EXPECT_TRUE(r) << c.url;
    } else {
      ASSERT_FALSE(r) << c.url;
      EXPECT_EQ(r.error(), c.refusal);
    }
  }
  config::PermissionScope deny = scope;
  // The copy adds a deny glob on top of the allowed schemes: the blocked host is refused though it
  // is https, other hosts still pass, and a null scope refuses everything.
  deny.deny_urls.push_back("https://blocked.example/*");
  EXPECT_FALSE(check_open_url(&deny, "https://blocked.example/x", std::nullopt));
  EXPECT_TRUE(check_open_url(&deny, "https://open.example/x", std::nullopt));
  EXPECT_FALSE(check_open_url(nullptr, "https://example.com", std::nullopt));
}

// Error texts repeat outside input only as a short prefix: a 50 MB address
// must not come back as a 50 MB message.
TEST(Judge, RefusalsRepeatOnlyAPrefixOfTheInput) {
  const config::PermissionScope& scope = table().global_scopes.at("opener");
  const std::string hundred = "file:///" + std::string(92, 'a');
  const std::string huge = hundred + std::string(5'000'000, 'b');
  // "é" is two bytes; one that would straddle the cut is left out whole.
  const std::string straddling = "file:///" + std::string(91, 'a') + "\u00e9zzz";
  // Every case calls error() at once, so each input must be a refusal. The straddling URL keeps 99
  // bytes, since its two-byte é would end at byte 101. The "with" name and not_found_text keep 100
  // bytes. not_allowed_text keeps 100 bytes counting "plugin:".
  struct Case {
    std::string got;
    std::string expected;
  } cases[] = {
      {check_open_url(&scope, hundred, std::nullopt).error(), "Not allowed to open url " + hundred},
      {check_open_url(&scope, hundred + "b", std::nullopt).error(), "Not allowed to open url " + hundred + "\u2026"},
      {check_open_url(&scope, huge, std::nullopt).error(), "Not allowed to open url " + hundred + "\u2026"},
      {check_open_url(&scope, straddling, std::nullopt).error(),
       "Not allowed to open url file:///" + std::string(91, 'a') + "\u2026"},
      {check_open_url(&scope, "https://example.com", std::string(300, 'w')).error(),
       "Not allowed to open url https://example.com with " + std::string(100, 'w') + "\u2026"},
      {not_allowed_text("plugin:" + std::string(200, 'x')),
       "Command plugin:" + std::string(93, 'x') + "\u2026 not allowed by ACL"},
      {commands::not_found_text(std::string(200, 'n')), "Command " + std::string(100, 'n') + "\u2026 not found"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(Judge, ShellOpenPattern) {
  const std::string refusal =
      "Scoped command argument at position 0 was found, but failed regex validation "
      "^((mailto:\\w+)|(tel:\\w+)|(https?://\\w+)).+";
  struct Case {
    const char* path;
    bool admitted;
  } cases[] = {
      {"https://example.com", true},
      {"https://ab", true},
      {"http://a_", true},
      {"mailto:me@example.com", true},
      {"tel:0123", true},
      {"https://a", false},
      {"https://-example.com", false},
      {"https://.x", false},
      {"mailto:", false},
      {"mailto:a", false},
      {"tel:+49123", false},
      {"https://a\nb", false},
      {"HTTPS://example.com", false},
      {"file:///etc/passwd", false},
      {"ftp://example.com", false},
      {"", false},
      {"https://é.example", false},
      {"https://a\xc3\xa9", true},
  };
  for (const auto& c : cases) {
    auto r = check_shell_open(c.path);
    EXPECT_EQ(static_cast<bool>(r), c.admitted) << c.path;
    if (!r) {
      EXPECT_EQ(r.error(), refusal);
    }
  }
}

// Only the app's own pages and the exact about:srcdoc and about:blank load. A link opens outside
// only when the user activated it and the opener scope admits it; the fragment in
// "about:srcdoc#part" already refuses it.
TEST(Judge, Navigations) {
  struct Case {
    const char* url;
    bool activated;  // a link the user clicked or pressed Enter on
    bool load;
    const char* open;  // handed to the system's default program, or null
  } cases[] = {
      // the app's pages and the frames' empty documents load, however they are reached
      {"kestrovane://localhost/index.html", false, true, nullptr},
      {"kestrovane://localhost/index.html", true, true, nullptr},
      {"about:srcdoc", false, true, nullptr},
      {"about:blank", true, true, nullptr},
      // a link the user activated goes outside, when the opener admits it
      {"https://example.com/offer?a=1#b", true, false, "https://example.com/offer?a=1#b"},
      {"http://example.com/", true, false, "http://example.com/"},
      {"mailto:someone@example.com", true, false, "mailto:someone@example.com"},
      {"tel:+15550100", true, false, "tel:+15550100"},
      // nothing opens without the user, nor for other schemes or look-alikes of the app
      {"https://example.com/refresh", false, false, nullptr},
      {"file:///etc/passwd", true, false, nullptr},
      {"javascript:alert(1)", true, false, nullptr},
      {"data:text/html,hi", true, false, nullptr},
      {"about:srcdoc#part", true, false, nullptr},
      {"kestrovane://localhost.evil.example/", true, false, nullptr},
      {"kestrovaneinbox://callback?sessionToken=x", true, false, nullptr},
      {"", true, false, nullptr},
  };
  // open_outside carries the URL unchanged, query and fragment included, or nothing; load and
  // open_outside are never both set in these cases.
  for (const auto& c : cases) {
    NavigationVerdict v = judge_navigation(table(), c.url, c.activated);
    EXPECT_EQ(v.load, c.load) << c.url;
    EXPECT_EQ(v.open_outside, c.open ? std::optional<std::string>(c.open) : std::nullopt) << c.url;
  }
}

// is_app_url needs the lowercase scheme and a host of exactly "localhost", with no port or user.
// app_url_path returns the path without query or fragment, even for other URLs, and "" when there
// is none.
TEST(Origin, AppUrls) {
  struct Case {
    const char* url;
    bool local;
    const char* path;
  } cases[] = {
      {"kestrovane://localhost/index.html", true, "/index.html"},
      {"kestrovane://localhost/", true, "/"},
      {"kestrovane://localhost", true, ""},
      {"kestrovane://localhost/a/b?x=1#y", true, "/a/b"},
      {"kestrovane://localhost?x", true, ""},
      {"kestrovane://localhost.evil.example/", false, "/"},
      {"kestrovane://localhost:8080/", false, "/"},
      {"kestrovane://user@localhost/", false, "/"},
      {"kestrovane://other/", false, "/"},
      {"KESTROVANE://localhost/", false, "/"},
      {"https://localhost/", false, "/"},
      {"about:blank", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_app_url(c.url), c.local) << c.url;
    EXPECT_EQ(app_url_path(c.url), c.path) << c.url;
  }
  // app_url yields the same URL whether or not the path starts with a slash.
  EXPECT_EQ(app_url("index.html"), "kestrovane://localhost/index.html");
  EXPECT_EQ(app_url("/index.html"), "kestrovane://localhost/index.html");
}

// has_scheme compares the scheme case-insensitively and needs ':' right after its name; the name
// appearing later in the text, or without a colon, does not count.
TEST(Origin, DeepLinkScheme) {
  struct Case {
    const char* url;
    bool ours;
  } cases[] = {
      {"kestrovaneinbox://callback?sessionToken=abc", true},
      {"KestrovaneInbox://callback", true},
      {"kestrovaneinbox:x", true},
      {"kestrovaneinboxx://callback", false},
      {"kestrovane://localhost/", false},
      {"file:///tmp/kestrovaneinbox", false},
      {"kestrovaneinbox", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(has_scheme(c.url, "kestrovaneinbox"), c.ours) << c.url;
}

}  // namespace
}  // namespace kz::shell
