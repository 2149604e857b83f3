#pragma once
// The IPC bridge, independent of the web view: one page message in, exactly
// one answer out. Every call is judged first; own commands go to the
// dispatcher hook, plug-in commands to their plug-in. Message format: docs/ipc.md.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands/call.hpp"
#include "shell/judge.hpp"
#include "shell/shell.hpp"

namespace kz::shell {

// The JSON text the page's pending promise is settled with:
// {"ok":RESULT} or {"err":"TEXT"}, always valid UTF-8 (each invalid
// sequence becomes U+FFFD).
std::string reply_envelope(const commands::Outcome& outcome);

// The script that tells the page about one event.
std::string page_event_script(std::string_view event, std::string_view payload_json);

// The event by which links of the app's scheme reach the running instance.
// A link may carry a session token, so it goes to native listeners only.
inline constexpr std::string_view kDeepLinkEvent = "deep-link://new-url";

// Event listeners: the page's (by event name and listener id) and native ones.
// Main thread only.
class EventHub {
 public:
  // Events that never reach the page, whoever listens there.
  static bool native_only(std::string_view event) { return event == kDeepLinkEvent; }

  std::uint64_t listen_native(std::string event, EventHandler handler);
  // A page listener of a native-only event is accepted; page_listens keeps
  // it from ever being told.
  void listen_page(std::string event, std::uint64_t id) { page_[std::move(event)].insert(id); }
  void unlisten_page(std::string_view event, std::uint64_t id);
  void clear_page() { page_.clear(); }  // a new document has no listeners
  // Whether the page is to be told of the event.
  bool page_listens(std::string_view event) const;
  void deliver_native(std::string_view event, const std::string& payload_json) const;

 private:
  struct Native {
    std::string event;
    EventHandler handler;
  };
  std::map<std::string, std::set<std::uint64_t>, std::less<>> page_;
  std::vector<Native> native_;
};

// The shell's own modules that the page reaches: "app" (version) and "event"
// (listen, unlisten).
Plugin app_module();
Plugin event_module(EventHub& hub);
// "resources" (close): lets go of a handle the page holds, such as an offered update.
Plugin resources_module();
// The five plug-ins, in the order start-up registers them.
Plugin opener_plugin();
Plugin shell_plugin();
Plugin deep_link_plugin();
Plugin updater_plugin();  // shell/updater/plugin.cpp
Plugin process_plugin();

class Bridge {
 public:
  // document_key: the key the top document's bridge script sends with every
  // message (scripts::bridge_script); a message without it is not the app's.
  Bridge(App& app, std::vector<Plugin> plugins, std::function<bool(App&, commands::Call&)> invoke,
         std::string document_key);

  // message: {"cmd": NAME, "args": OBJECT, "key": KEY}; args may be left out.
  void handle(std::string_view message, const CallSite& site, commands::Reply reply);

  const std::vector<Plugin>& plugins() const { return plugins_; }

 private:
  App& app_;
  std::vector<Plugin> plugins_;
  std::function<bool(App&, commands::Call&)> invoke_;
  std::string document_key_;
};

}  // namespace kz::shell
