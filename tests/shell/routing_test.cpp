// The bridge's routing end to end on the native side: the message text in,
// the judge, the real dispatcher (with a table of its own) or the shell's
// plug-ins, one envelope out. The app is a small peer that records what the
// plug-ins ask of the platform.
#include <gtest/gtest.h>

#include <future>

#include "commands/dispatcher.hpp"
#include "json/json.hpp"
#include "shell/bridge.hpp"

namespace kz::shell {
namespace {

// Reads the required "text" argument and writes it back as a JSON string literal, since a success
// outcome carries JSON text that the envelope embeds as is.
commands::Outcome echo(commands::Args& a) {
  std::string out;
  json::write_string(out, a.text("text"));
  return commands::Outcome::success(out);
}
// The dispatcher's own table holds only "echo", and lookup is by exact name, so "Echo" is answered
// "not found".
constexpr commands::Entry kTable[] = {{"echo", echo}};

// Stands in for the platform: it has no windows, drops emitted events, and records each URL it is
// asked to open and each restart instead of performing them.
class RecordingApp final : public App {
 public:
  RecordingApp() : ctx_(config::build_app_context(config::AssetTable{})) {}
  const config::AppContext& context() const override { return ctx_; }
  const runtime::StateRegistry& state() const override { return state_; }
  Window* window(std::string_view) override { return nullptr; }
  // Native listeners go into the public hub, so the tests can read what the event plug-in
  // registered there.
  std::uint64_t listen(std::string e, EventHandler h) override { return hub.listen_native(std::move(e), std::move(h)); }
  // Calls done before returning, with success, so the opener plug-in's answer is ready at once.
  void open_url_async(std::string url, std::function<void(Result<Unit, std::string>)> done) override {
    opened.push_back(url);
    done(Unit{});
  }
  void restart() override { ++restarts; }
  Result<Unit, std::string> open_url(const std::string& url) override {
    opened.push_back(url);
    return Unit{};
  }
  void emit(std::string_view, std::string) override {}

  EventHub hub;
  std::vector<std::string> opened;
  int restarts = 0;

 private:
  config::AppContext ctx_;
  runtime::StateRegistry state_;
};

struct Fixture {
  RecordingApp app;
  // The pool has a floor of one worker; the dispatcher runs the table's commands with the app's
  // state, the app itself and this pool.
  runtime::Pool pool{1};
  commands::Dispatcher dispatcher{app.state(), &app, pool, kTable};
  // The bridge gets the app, the plug-in modules, a callback that hands calls without a plug-in to
  // the dispatcher, and the key a message must carry, "page-key".
  Bridge bridge{app,
                {app_module(), event_module(app.hub), opener_plugin(), shell_plugin(), deep_link_plugin(),
                 updater_plugin(), process_plugin()},
                [this](App&, commands::Call& c) { return dispatcher.dispatch(c); },
                "page-key"};

  // As the top document's bridge sends it: with the key.
  std::string send(std::string_view message, bool local = true) {
    // The key goes right after the opening brace only when the text starts with {"cmd", so "not
    // json" and ["echo"] reach the bridge unchanged. For example {"cmd":"echo"} becomes
    // {"key":"page-key","cmd":"echo"}.
    std::string keyed(message);
    if (keyed.starts_with("{\"cmd\"")) keyed.insert(1, R"("key":"page-key",)");
    return send_raw(keyed, local);
  }
  std::string send_raw(std::string_view message, bool local = true) {
    // handle answers through the Reply callback, possibly from another thread; the promise lets
    // the test block until that one answer arrives and turn it into its envelope.
    std::promise<std::string> answer;
    auto got = answer.get_future();
    bridge.handle(message, CallSite{"main", "main", local},
                  commands::Reply([&](commands::Outcome o) { answer.set_value(reply_envelope(o)); }));
    return got.get();
  }
};

// Remote pages are refused even own commands. is_focused passes the judge but no plug-in has it,
// so it is "not found". channel|fetch passes the judge from a remote page and then also meets "not
// found". A shell open with a "with" program gets the shell plug-in's own refusal text.
TEST(Routing, MessagesGetTheirOneAnswer) {
  Fixture f;
  struct Case {
    const char* message;
    bool local;
    const char* envelope;
  } cases[] = {
      {R"({"cmd":"echo","args":{"text":"hi"}})", true, R"({"ok":"hi"})"},
      {R"({"cmd":"echo"})", true,
       R"({"err":"invalid args `text` for command `echo`: command echo missing required key text"})"},
      {R"({"cmd":"echo","args":null})", true,
       R"({"err":"invalid args `text` for command `echo`: command echo missing required key text"})"},
      {R"({"cmd":"Echo","args":{}})", true, R"({"err":"Command Echo not found"})"},
      {R"({"cmd":"echo","args":{"text":"hi"}})", false, R"({"err":"Command echo not allowed by ACL"})"},
      {R"({"cmd":"plugin:app|version"})", true, R"({"ok":"1.1.0"})"},
      {R"({"cmd":"plugin:app|version"})", false, R"({"err":"Command plugin:app|version not allowed by ACL"})"},
      {R"({"cmd":"plugin:window|set_title","args":{"title":"x"}})", true,
       R"({"err":"Command plugin:window|set_title not allowed by ACL"})"},
      {R"({"cmd":"plugin:window|is_focused","args":{}})", true,
       R"({"err":"Command plugin:window|is_focused not found"})"},
      {R"({"cmd":"plugin:channel|fetch","args":{}})", false, R"({"err":"Command plugin:channel|fetch not found"})"},
      {R"({"cmd":"plugin:opener|open_url","args":{"url":"tel:1"}})", true, R"({"ok":null})"},
      {R"({"cmd":"plugin:opener|open_url","args":{"url":"file:///x"}})", true,
       R"({"err":"Not allowed to open url file:///x"})"},
      {R"({"cmd":"plugin:opener|open_url","args":{}})", true,
       R"({"err":"invalid args `url` for command `plugin:opener|open_url`: command plugin:opener|open_url missing required key url"})"},
      {R"({"cmd":"plugin:shell|open","args":{"path":"https://example.com"}})", true, R"({"ok":null})"},
      {R"({"cmd":"plugin:shell|open","args":{"path":"https://example.com","with":"firefox"}})", true,
       R"({"err":"Not allowed to open https://example.com with firefox"})"},
      {R"({"cmd":"plugin:process|restart"})", true, R"({"ok":null})"},
      {"not json", true, R"({"err":"invalid IPC message: expected {\"cmd\": text, \"args\": object}"})"},
      {R"({"cmd":5})", true, R"({"err":"invalid IPC message: expected {\"cmd\": text, \"args\": object}"})"},
      {R"(["echo"])", true, R"({"err":"invalid IPC message: expected {\"cmd\": text, \"args\": object}"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(f.send(c.message, c.local), c.envelope) << c.message;
  // Only the two admitted opens reach the app, in order; the refused file URL and the open with
  // firefox never do.
  EXPECT_EQ(f.app.opened, (std::vector<std::string>{"tel:1", "https://example.com"}));
  EXPECT_EQ(f.app.restarts, 1);
}

// A frame inside the page reaches the same channel but not the key: nothing
// it asks for runs, own commands and plug-ins alike.
TEST(Routing, MessagesWithoutTheDocumentKeyAreRefused) {
  // send_raw adds no key. The key must equal "page-key" exactly, so one letter off, a longer text,
  // a different case, an empty string or null are each refused. channel|fetch is refused here too.
  Fixture f;
  struct Case {
    const char* message;
    const char* envelope;
  } cases[] = {
      {R"({"cmd":"echo","args":{"text":"hi"}})", R"({"err":"Command echo not allowed by ACL"})"},
      {R"({"cmd":"echo","args":{"text":"hi"},"key":"page-kez"})", R"({"err":"Command echo not allowed by ACL"})"},
      {R"({"cmd":"echo","args":{"text":"hi"},"key":"page-key-and-more"})",
       R"({"err":"Command echo not allowed by ACL"})"},
      {R"({"cmd":"echo","args":{"text":"hi"},"key":""})", R"({"err":"Command echo not allowed by ACL"})"},
      {R"({"cmd":"echo","args":{"text":"hi"},"key":null})", R"({"err":"Command echo not allowed by ACL"})"},
      {R"({"cmd":"plugin:opener|open_url","args":{"url":"tel:1"},"key":"PAGE-KEY"})",
       R"({"err":"Command plugin:opener|open_url not allowed by ACL"})"},
      {R"({"cmd":"plugin:process|restart"})", R"({"err":"Command plugin:process|restart not allowed by ACL"})"},
      {R"({"cmd":"plugin:channel|fetch","args":{}})", R"({"err":"Command plugin:channel|fetch not allowed by ACL"})"},
  };
  // Nothing refused here reaches the app, and the last call shows the key is accepted wherever it
  // stands in the object.
  for (const auto& c : cases) EXPECT_EQ(f.send_raw(c.message), c.envelope) << c.message;
  EXPECT_TRUE(f.app.opened.empty());
  EXPECT_EQ(f.app.restarts, 0);
  EXPECT_EQ(f.send_raw(R"({"key":"page-key","cmd":"echo","args":{"text":"hi"}})"), R"({"ok":"hi"})");
}

TEST(Routing, ListenAndUnlistenKeepThePageRegistry) {
  Fixture f;
  // Listening answers with the handler id and records the event in the hub's page registry. A
  // string handler is refused with a type error and leaves nothing registered.
  EXPECT_EQ(f.send(R"({"cmd":"plugin:event|listen","args":{"event":"check-for-updates","handler":7}})"), R"({"ok":7})");
  EXPECT_TRUE(f.app.hub.page_listens("check-for-updates"));
  EXPECT_EQ(
      f.send(R"({"cmd":"plugin:event|listen","args":{"event":"check-for-updates","handler":"x"}})"),
      R"({"err":"invalid args `handler` for command `plugin:event|listen`: invalid type: string \"x\", expected i64"})");
  // Unlistening by that same id empties the registry for the event again.
  EXPECT_EQ(f.send(R"({"cmd":"plugin:event|unlisten","args":{"event":"check-for-updates","eventId":7}})"),
            R"({"ok":null})");
  EXPECT_FALSE(f.app.hub.page_listens("check-for-updates"));
}

// What the page sends has its bounds: a whole message of 64 MiB, an event
// name of 4 KiB. Past them nothing runs and nothing is kept.
TEST(Routing, MessagesAndEventNamesPastTheirBoundsAreRefused) {
  Fixture f;
  const std::string head = R"({"cmd":"echo","key":"page-key","args":{"text":")", tail = R"("}})";
  // The text is sized so the whole message is exactly 64 MiB, 67108864 bytes, which is still
  // answered; one byte more is refused before any command runs.
  const std::string text((std::size_t{64} << 20) - head.size() - tail.size(), 'x');
  EXPECT_EQ(f.send_raw(head + text + tail), R"({"ok":")" + text + R"("})");
  EXPECT_EQ(f.send_raw(head + text + "x" + tail), R"({"err":"invalid IPC message: it is longer than 64 MiB"})");

  // A 4097-byte event name is refused and never registered; the 4096-byte name one byte shorter is
  // accepted and listens.
  const std::string name(4097, 'e');
  EXPECT_EQ(
      f.send(R"({"cmd":"plugin:event|listen","args":{"event":")" + name + R"(","handler":1}})"),
      R"({"err":"invalid args `event` for command `plugin:event|listen`: a text of at most 4096 bytes is expected, got 4097 bytes"})");
  EXPECT_FALSE(f.app.hub.page_listens(name));
  EXPECT_EQ(f.send(R"({"cmd":"plugin:event|listen","args":{"event":")" + name.substr(1) + R"(","handler":1}})"),
            R"({"ok":1})");
  EXPECT_TRUE(f.app.hub.page_listens(name.substr(1)));

  // A link for the system's handler: 64 KiB.
  const std::string link = "https://example.com/" + std::string((64 << 10) - 20, 'p');
  for (const char* cmd : {"plugin:opener|open_url", "plugin:shell|open"}) {
    // The shell command takes its link as "path", the opener as "url", and the refusal names
    // whichever argument was sent.
    const std::string key = std::string_view(cmd) == "plugin:shell|open" ? "path" : "url";
    EXPECT_EQ(f.send(std::string(R"({"cmd":")") + cmd + R"(","args":{")" + key + R"(":")" + link + R"(p"}})"),
              std::string(R"({"err":"invalid args `)") + key + "` for command `" + cmd +
                  "`: a text of at most 65536 bytes is expected, got 65537 bytes\"}");
    EXPECT_EQ(f.send(std::string(R"({"cmd":")") + cmd + R"(","args":{")" + key + R"(":")" + link + R"("}})"),
              R"({"ok":null})");
  }
  // Only the two links at the limit were opened, one for each command; the over-long ones never
  // reached the app.
  EXPECT_EQ(f.app.opened, (std::vector<std::string>{link, link}));
}

}  // namespace
}  // namespace kz::shell
