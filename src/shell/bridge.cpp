/*
 * Turns one page message into exactly one answer. Bridge::handle checks the message's size, shape
 * and document key, has judge_call rule on the command, then passes own commands to the invoke
 * hook and "plugin:MODULE|COMMAND" names to the matching plug-in's command. The plug-in builders
 * here wrap each command in guarded, so an argument failure or a standard exception becomes a
 * failure reply instead of escaping. EventHub keeps page listeners by event name and id, and
 * native handlers in registration order. reply_envelope and page_event_script build the texts that
 * go back to the page.
 */
#include "shell/bridge.hpp"

#include <algorithm>
#include <exception>

#include "commands/args.hpp"
#include "json/json.hpp"
#include "net/url.hpp"
#include "shell/scripts.hpp"
#include "util/text.hpp"

namespace kz::shell {

std::string reply_envelope(const commands::Outcome& outcome) {
  std::string out;
  if (outcome.ok) {
    // Six bytes for {"ok": plus the closing brace; a success text is already JSON and is copied as
    // is, while a failure text is quoted and escaped.
    out.reserve(outcome.text.size() + 7);
    out += "{\"ok\":";
    out += outcome.text;
  } else {
    out += "{\"err\":";
    json::write_string(out, outcome.text);
  }
  out += '}';
  // The web view reads the text as UTF-8 and drops one that is not.
  if (!net::valid_utf8(out)) out = net::utf8_lossy(out);
  return out;
}

std::string page_event_script(std::string_view event, std::string_view payload_json) {
  // The payload goes in as a quoted JSON string and is parsed in the page, so event "x" with
  // payload {"a":1} ends in __deliver("x",JSON.parse("{\"a\":1}")); the && guard makes the script
  // do nothing when the page lacks that object.
  std::string js = "window.__kestrovane&&window.__kestrovane.__deliver(";
  json::write_string(js, event);
  js += ",JSON.parse(";
  json::write_string(js, payload_json);
  js += "))";
  return js;
}

std::uint64_t EventHub::listen_native(std::string event, EventHandler handler) {
  native_.push_back({std::move(event), std::move(handler)});
  // The id is the listener count after the push, so the first is 1; nothing here removes native
  // listeners, so no id is handed out twice.
  return native_.size();
}

void EventHub::unlisten_page(std::string_view event, std::uint64_t id) {
  auto it = page_.find(event);
  if (it == page_.end()) return;
  it->second.erase(id);
  // Dropping the emptied entry matters: page_listens only asks whether the name is present, so a
  // name with no ids left would still be delivered.
  if (it->second.empty()) page_.erase(it);
}

bool EventHub::page_listens(std::string_view event) const {
  return !native_only(event) && page_.find(event) != page_.end();
}

void EventHub::deliver_native(std::string_view event, const std::string& payload_json) const {
  for (const auto& n : native_)
    if (n.event == event) n.handler(payload_json);
}

namespace {
// Reads a plug-in command's arguments the way own commands read theirs, so
// the texts of a missing or mistyped argument are the same.
commands::Args args_of(App& app, PluginCall& call) { return commands::Args(call.name, call.args, app.state(), &app); }

template <class F>
PluginCommand guarded(F body) {
  return [body](App& app, PluginCall& call) {
    // ArgFailure is caught first and its text is moved into the reply; any other std::exception
    // answers with what(). Other thrown types are not caught here.
    try {
      body(app, call);
    } catch (commands::ArgFailure& f) {
      call.reply.send(commands::Outcome::failure(std::move(f.text)));
    } catch (const std::exception& e) {
      call.reply.send(commands::Outcome::failure(e.what()));
    }
  };
}

std::string json_text(std::string_view s) {
  std::string out;
  json::write_string(out, s);
  return out;
}

void open_and_answer(App& app, std::string url, commands::Reply reply) {
  // The reply sits behind a shared_ptr so the copyable completion callback can carry it; the page
  // gets null on success and the open error's text otherwise.
  auto shared = std::make_shared<commands::Reply>(std::move(reply));
  app.open_url_async(std::move(url), [shared](Result<Unit, std::string> r) {
    shared->send(r ? commands::Outcome::success("null") : commands::Outcome::failure(std::move(r).error()));
  });
}
}  // namespace

Plugin app_module() {
  Plugin p{"app", {}, {}};
  p.commands["version"] = guarded([](App& app, PluginCall& call) {
    call.reply.send(commands::Outcome::success(json_text(app.context().package.version.text())));
  });
  return p;
}

Plugin event_module(EventHub& hub) {
  Plugin p{"event", {}, {}};
  p.commands["listen"] = guarded([&hub](App& app, PluginCall& call) {
    auto a = args_of(app, call);
    std::string event = a.text("event", commands::kMaxShortTextBytes);
    auto id = a.value<std::int64_t>("handler");
    // The name is checked only after both arguments are read, so a missing handler is reported
    // first; the reply echoes the handler id, which unlisten takes back as eventId.
    if (event.empty()) throw commands::ArgFailure{"the event name is empty"};
    hub.listen_page(std::move(event), static_cast<std::uint64_t>(id));
    call.reply.send(commands::Outcome::success(std::to_string(id)));
  });
  p.commands["unlisten"] = guarded([&hub](App& app, PluginCall& call) {
    auto a = args_of(app, call);
    std::string event = a.text("event");
    auto id = a.value<std::int64_t>("eventId");
    hub.unlisten_page(event, static_cast<std::uint64_t>(id));
    call.reply.send(commands::Outcome::success("null"));
  });
  return p;
}

Plugin opener_plugin() {
  Plugin p{"opener", {scripts::kOpenerLinks}, {}};
  p.commands["open_url"] = guarded([](App& app, PluginCall& call) {
    auto a = args_of(app, call);
    std::string url = a.text("url", commands::kMaxAddressBytes);
    std::optional<std::string> with = a.opt_text("with", commands::kMaxShortTextBytes);
    // The address and the optional program are judged against the call's scope before anything
    // opens; the check's error text becomes the answer.
    if (auto ok = check_open_url(call.scope, url, with); !ok) {
      call.reply.send(commands::Outcome::failure(std::move(ok).error()));
      return;
    }
    open_and_answer(app, std::move(url), std::move(call.reply));
  });
  return p;
}

Plugin shell_plugin() {
  Plugin p{"shell", {scripts::kShellLinks}, {}};
  p.commands["open"] = guarded([](App& app, PluginCall& call) {
    auto a = args_of(app, call);
    std::string path = a.text("path", commands::kMaxAddressBytes);
    std::optional<std::string> with = a.opt_text("with", commands::kMaxShortTextBytes);
    // The path is checked first, so a path that is not acceptable is refused for that reason even
    // when a program is also named.
    if (auto ok = check_shell_open(path); !ok) {
      call.reply.send(commands::Outcome::failure(std::move(ok).error()));
      return;
    }
    // Only the system's default handler is offered; a named program is not.
    if (with) {
      call.reply.send(
          commands::Outcome::failure("Not allowed to open " + echo_prefix(path) + " with " + echo_prefix(*with)));
      return;
    }
    open_and_answer(app, std::move(path), std::move(call.reply));
  });
  return p;
}

// Links of the app's scheme reach native listeners only, as kDeepLinkEvent;
// the backend delivers them. The page's own deep-link calls are not built.
Plugin deep_link_plugin() { return Plugin{"deep-link", {}, {}}; }

Plugin process_plugin() {
  Plugin p{"process", {}, {}};
  p.commands["restart"] = guarded([](App& app, PluginCall& call) {
    // The answer goes out before restart asks the application to quit, so the page's call is
    // settled rather than left pending.
    call.reply.send(commands::Outcome::success("null"));
    app.restart();
  });
  return p;
}

Bridge::Bridge(App& app, std::vector<Plugin> plugins, std::function<bool(App&, commands::Call&)> invoke,
               std::string document_key)
    : app_(app), plugins_(std::move(plugins)), invoke_(std::move(invoke)), document_key_(std::move(document_key)) {}

namespace {
// Compares in time independent of where the texts differ.
bool same_key(std::string_view a, std::string_view b) {
  // Different lengths or an empty text never match; otherwise each byte pair's XOR is ORed into
  // diff and the loop always runs to the end, so diff stays zero only when every byte agrees.
  if (a.size() != b.size() || a.empty()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}
}  // namespace

void Bridge::handle(std::string_view message, const CallSite& site, commands::Reply reply) {
  // As long as the longest answer: room for the largest upload a user makes.
  if (message.size() > kMaxAnswerBytes) {
    reply.send(commands::Outcome::failure("invalid IPC message: it is longer than " + size_text(kMaxAnswerBytes)));
    return;
  }
  auto parsed = json::parse(message);
  const json::Value* cmd = parsed ? parsed.value().find("cmd") : nullptr;
  if (!cmd || !cmd->is_string()) {
    reply.send(commands::Outcome::failure("invalid IPC message: expected {\"cmd\": text, \"args\": object}"));
    return;
  }
  std::string name = cmd->as_string();
  // Only the app's own top-level document holds the key; a frame inside the
  // page reaches the same channel and is refused whatever it asks for.
  const json::Value* sent_key = parsed.value().find("key");
  // The key is checked before args are read or the call is judged, and the refusal names the
  // command whatever it is.
  if (!sent_key || !sent_key->is_string() || !same_key(sent_key->as_string(), document_key_)) {
    reply.send(commands::Outcome::failure(not_allowed_text(name)));
    return;
  }
  json::Value args = json::Value::object({});
  // Missing and null args both become an empty object, so commands see an object rather than null.
  if (const json::Value* a = parsed.value().find("args"); a && !a->is_null()) args = *a;

  const Verdict verdict = judge_call(app_.context().permissions, name, site);
  if (!verdict.allowed) {
    reply.send(commands::Outcome::failure(verdict.refusal));
    return;
  }
  if (verdict.own_command) {
    commands::Call call{std::move(name), std::move(args), std::move(reply)};
    // An unset hook, or one that returns false, means there is no own command of that name; the
    // reply was moved into call, so it answers through call.reply.
    if (!invoke_ || !invoke_(app_, call))
      call.reply.send(commands::Outcome::failure(commands::not_found_text(call.name)));
    return;
  }
  // "plugin:MODULE|COMMAND"
  std::string_view key = std::string_view(name).substr(7);
  std::size_t bar = key.find('|');
  if (bar != std::string_view::npos) {
    std::string_view module = key.substr(0, bar), command = key.substr(bar + 1);
    auto p = std::find_if(plugins_.begin(), plugins_.end(), [&](const Plugin& pl) { return pl.name == module; });
    if (p != plugins_.end()) {
      if (auto c = p->commands.find(command); c != p->commands.end()) {
        PluginCall call{std::move(name), std::move(args), verdict.global_scope, std::move(reply)};
        c->second(app_, call);
        return;
      }
    }
  }
  reply.send(commands::Outcome::failure(commands::not_found_text(name)));
}

}  // namespace kz::shell
