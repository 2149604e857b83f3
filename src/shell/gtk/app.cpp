// The GTK 3 / WebKitGTK 4.1 backend: one GtkApplication (single instance, so
// a second process hands its links to the first), the window "main" with its
// menu bar and web view, the custom scheme that serves the embedded front
// end, the script-message bridge and WebDriver automation.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <sys/random.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "json/json.hpp"
#include "shell/bridge.hpp"
#include "shell/origin.hpp"
#include "shell/scripts.hpp"
#include "shell/shell.hpp"
#include "shell/updater/executable.hpp"

namespace kz::shell {

namespace {

// Set once by the free run() before anything starts; on_main and open_url compare against it to
// tell the GTK main thread apart from the rest.
std::thread::id g_main_thread;

// Runs fn on the main thread: at once when already there, else queued.
void on_main(std::function<void()> fn) {
  if (std::this_thread::get_id() == g_main_thread) {
    fn();
    return;
  }
  // Off the main thread the function is moved to the heap and queued as a one-shot idle source on
  // the default main context; the destroy notify deletes it after it has run.
  auto* f = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      f, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

// 32 bytes from the kernel's generator, as hex.
std::string random_key() {
  unsigned char bytes[32];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop continues from got; EINTR retries,
  // and any other error aborts rather than leave part of the key unset.
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::perror("no random bytes for the bridge's key");
      std::abort();
    }
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Each byte becomes two lowercase hex digits, high nibble first (0xa7 gives "a7"), so the key is
  // 64 characters long.
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  return key;
}

// Takes ownership of the GError and frees it; a null error, or one without a message, yields the
// fallback text.
std::string take_error(GError* e, const char* fallback) {
  std::string s = e && e->message ? e->message : fallback;
  if (e) g_error_free(e);
  return s;
}

class GtkShellApp;

class MainWindow final : public Window {
 public:
  MainWindow(std::string label, WebKitWebView* view) : label_(std::move(label)), view_(view) {}
  const std::string& label() const override { return label_; }
  // Switches the web view's developer tools; returns false only when the view has no settings
  // object.
  bool set_devtools_enabled(bool enabled) override {
    WebKitSettings* s = webkit_web_view_get_settings(view_);
    if (!s) return false;
    webkit_settings_set_enable_developer_extras(s, enabled);
    return true;
  }

 private:
  std::string label_;
  WebKitWebView* view_;
};

class GtkShellApp final : public App {
 public:
  GtkShellApp(Builder builder, config::AppContext context, RunOptions options)
      : builder_(std::move(builder)), context_(std::move(context)), options_(options) {
    // This runs in the body, after hub_ and document_key_ are initialized, so event_module binds
    // to a live hub and the bridge receives the real key. The shell's own modules come first, then
    // the builder's plug-ins in their order; the moved-from entries are then cleared from
    // builder_.
    std::vector<Plugin> plugins;
    plugins.push_back(app_module());
    plugins.push_back(event_module(hub_));
    plugins.push_back(resources_module());
    for (auto& p : builder_.plugins) plugins.push_back(std::move(p));
    builder_.plugins.clear();
    bridge_ = std::make_unique<Bridge>(*this, std::move(plugins), builder_.hooks.invoke, document_key_);
  }

  int run();
  bool restart_requested() const { return restart_; }

  // App
  const config::AppContext& context() const override { return context_; }
  const runtime::StateRegistry& state() const override { return *builder_.state; }
  Window* window(std::string_view label) override {
    // There is one window; any other label, or any label once the window has been destroyed, gives
    // null.
    return main_window_ && main_window_->label() == label ? main_window_.get() : nullptr;
  }
  std::uint64_t listen(std::string event, EventHandler handler) override {
    return hub_.listen_native(std::move(event), std::move(handler));
  }
  void open_url_async(std::string url, std::function<void(Result<Unit, std::string>)> done) override;
  void restart() override {
    // Only marks the request and ends the main loop; the free run() then sees restart_requested
    // and replaces the process.
    restart_ = true;
    g_application_quit(G_APPLICATION(gapp_));
  }
  // runtime::AppHandle
  Result<Unit, std::string> open_url(const std::string& url) override;
  void emit(std::string_view event, std::string payload_json) override;

 private:
  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint n, const gchar* hint, gpointer self);
  static void on_menu_action(GSimpleAction*, GVariant* param, gpointer self);
  static void on_predefined(GSimpleAction* action, GVariant*, gpointer self);
  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                    gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type, gpointer);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  bool build_menu();
  GMenu* to_gmenu(const std::vector<MenuItem>& items, bool top_level);
  void add_actions();
  // Creates the window and its web view once, then runs the setup hook.
  WebKitWebView* ensure_started();
  void create_window(const config::WindowSettings& ws);
  // Prints the text, makes run() return 1 whatever g_application_run reports, and ends the main
  // loop.
  void fatal(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    exit_code_ = 1;
    g_application_quit(G_APPLICATION(gapp_));
  }

  Builder builder_;
  config::AppContext context_;
  RunOptions options_;
  // Made once per instance and handed both to the bridge, which checks it, and to the top frame's
  // bridge script, which sends it with each message.
  const std::string document_key_ = random_key();
  EventHub hub_;
  std::unique_ptr<Bridge> bridge_;
  std::unique_ptr<MainWindow> main_window_;
  GtkApplication* gapp_ = nullptr;
  GMenu* menubar_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  bool automation_ = false;
  bool started_ = false;
  bool restart_ = false;
  int exit_code_ = 0;
};

// ---- menu ----

struct PredefinedAction {
  Predefined kind;
  const char* action;
};
// add_actions and to_gmenu both read this table, so every predefined menu item points at an action
// that exists, named app.ACTION in the menu.
constexpr PredefinedAction kPredefinedActions[] = {
    {Predefined::CloseWindow, "close-window"},
    {Predefined::Quit, "quit"},
    {Predefined::Undo, "undo"},
    {Predefined::Redo, "redo"},
    {Predefined::Cut, "cut"},
    {Predefined::Copy, "copy"},
    {Predefined::Paste, "paste"},
    {Predefined::SelectAll, "select-all"},
    {Predefined::Minimize, "minimize"},
    {Predefined::Maximize, "maximize"},
    {Predefined::About, "about"},
};

const char* action_of(Predefined p) {
  for (const auto& a : kPredefinedActions)
    if (a.kind == p) return a.action;
  // A kind missing from the table falls back to the about action.
  return "about";
}

GMenu* GtkShellApp::to_gmenu(const std::vector<MenuItem>& items, bool top_level) {
  // Inside a submenu, GMenu draws separators between sections.
  GMenu* menu = g_menu_new();
  // At the top level, items go straight into the menu bar and separators are dropped; in a
  // submenu, items collect in the current section.
  GMenu* section = top_level ? menu : g_menu_new();
  auto flush = [&] {
    if (top_level) return;
    // An empty section is skipped, so a separator at the start or two in a row leave no empty
    // section behind; a fresh section is begun either way.
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
    section = g_menu_new();
  };
  for (const MenuItem& m : items) {
    switch (m.kind) {
      case MenuItem::Kind::Separator: flush(); break;
      case MenuItem::Kind::Submenu: {
        GMenu* sub = to_gmenu(m.items, false);
        g_menu_append_submenu(section, m.text.c_str(), G_MENU_MODEL(sub));
        g_object_unref(sub);
        break;
      }
      case MenuItem::Kind::Predefined: {
        std::string action = std::string("app.") + action_of(m.predefined);
        g_menu_append(section, m.text.c_str(), action.c_str());
        break;
      }
      case MenuItem::Kind::Custom: {
        GMenuItem* item = g_menu_item_new(m.text.c_str(), nullptr);
        // An enabled item fires app.menu-item with its id as the string target; a disabled one
        // points at an action that is created disabled and never enabled, which GTK shows greyed
        // out.
        if (m.enabled)
          g_menu_item_set_action_and_target_value(item, "app.menu-item", g_variant_new_string(m.id.c_str()));
        else g_menu_item_set_action_and_target_value(item, "app.disabled-item", nullptr);
        g_menu_append_item(section, item);
        g_object_unref(item);
        break;
      }
    }
  }
  // Closes the items after the last separator, which no separator of their own would flush.
  if (!top_level) {
    if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
      g_menu_append_section(menu, nullptr, G_MENU_MODEL(section));
    g_object_unref(section);
  }
  return menu;
}

void GtkShellApp::add_actions() {
  // One parameterized action serves every custom item; on_menu_action reads the item's id from the
  // target.
  GSimpleAction* item = g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING);
  g_signal_connect(item, "activate", G_CALLBACK(on_menu_action), this);
  g_action_map_add_action(G_ACTION_MAP(gapp_), G_ACTION(item));
  g_object_unref(item);

  // No activate handler is connected, since the action is created disabled.
  GSimpleAction* disabled = g_simple_action_new("disabled-item", nullptr);
  g_simple_action_set_enabled(disabled, FALSE);
  g_action_map_add_action(G_ACTION_MAP(gapp_), G_ACTION(disabled));
  g_object_unref(disabled);

  // The action map keeps its own reference, so the local one is dropped after each add.
  for (const auto& a : kPredefinedActions) {
    GSimpleAction* act = g_simple_action_new(a.action, nullptr);
    g_signal_connect(act, "activate", G_CALLBACK(on_predefined), this);
    g_action_map_add_action(G_ACTION_MAP(gapp_), G_ACTION(act));
    g_object_unref(act);
  }
}

bool GtkShellApp::build_menu() {
  // With no hook, menubar_ stays null and create_window packs no bar; a failing hook ends the run,
  // and on_startup stops there.
  if (!builder_.hooks.build_menu) return true;
  auto menu = builder_.hooks.build_menu(*this);
  if (!menu) {
    fatal("running the application failed: " + menu.error());
    return false;
  }
  menubar_ = to_gmenu(menu.value().items, true);
  return true;
}

void GtkShellApp::on_menu_action(GSimpleAction*, GVariant* param, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // Activations without a target string, or with no menu event hook, are ignored.
  if (!param || !app->builder_.hooks.on_menu_event) return;
  app->builder_.hooks.on_menu_event(*app, g_variant_get_string(param, nullptr));
}

void GtkShellApp::on_predefined(GSimpleAction* action, GVariant*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  std::string_view name = g_action_get_name(G_ACTION(action));
  // Once the window is destroyed, window_ and view_ are null, so the window and editing actions
  // below do nothing; quit and about still work.
  GtkWindow* win = app->window_ ? GTK_WINDOW(app->window_) : nullptr;
  // Editing commands act on whatever the web view currently has focused or selected.
  auto edit = [&](const char* command) {
    if (app->view_) webkit_web_view_execute_editing_command(app->view_, command);
  };
  if (name == "quit") g_application_quit(G_APPLICATION(app->gapp_));
  else if (name == "close-window") {
    if (win) gtk_window_close(win);
  } else if (name == "undo") edit(WEBKIT_EDITING_COMMAND_UNDO);
  else if (name == "redo") edit(WEBKIT_EDITING_COMMAND_REDO);
  else if (name == "cut") edit(WEBKIT_EDITING_COMMAND_CUT);
  else if (name == "copy") edit(WEBKIT_EDITING_COMMAND_COPY);
  else if (name == "paste") edit(WEBKIT_EDITING_COMMAND_PASTE);
  else if (name == "select-all") edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  else if (name == "minimize") {
    if (win) gtk_window_iconify(win);
  } else if (name == "maximize") {
    if (win) {
      if (gtk_window_is_maximized(win)) gtk_window_unmaximize(win);
      else gtk_window_maximize(win);
    }
  } else if (name == "about") {
    const auto& pkg = app->context_.package;
    gtk_show_about_dialog(win, "program-name", pkg.name.c_str(), "version", pkg.version.text().c_str(), "comments",
                          pkg.description.c_str(), nullptr);
  }
}

// ---- serving the embedded front end ----

void GtkShellApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // A URI of another scheme, a path resolve_request does not match, or an entry that fails to
  // decompress each ends as a not-found error.
  const config::AssetEntry* entry =
      is_app_url(uri) ? resolve_request(app->context_.assets, app_url_path(uri)) : nullptr;
  auto bytes = entry ? config::decompress(*entry) : std::nullopt;
  if (!bytes) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  const std::string type(config::content_type(entry->path, *bytes));
  // The body moves to the heap and the GBytes points at it without copying; the free function
  // deletes it when the bytes are finally released.
  auto* body = new std::string(std::move(*bytes));
  GBytes* gb = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gb);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gb)));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // The type is set both as the response's content type and as its Content-Type header.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's own references are dropped; the request has already been finished.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gb);
}

// ---- the bridge ----

// Answers go back as text only, as the reply's error message: WebKit makes the
// page's value from it in the page's own context, where the bridge script reads
// the envelope. No JavaScript value is made on this side: one made in a context
// of the shell's own broke WebKit's allocator under repeated answers, and the
// message's context may be gone by the time a late answer comes.
gboolean GtkShellApp::on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                                        gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // The reply is referenced because the answer may come later and from another thread; the queued
  // hand-over unrefs it after returning the text, so it stays alive until that one answer.
  webkit_script_message_reply_ref(reply);
  commands::Reply answer([reply](commands::Outcome o) {
    // The envelope is built where the answer arrives; only the hand-over runs on the main thread.
    auto text = std::make_shared<std::string>(reply_envelope(o));
    on_main([reply, text] {
      webkit_script_message_reply_return_error_message(reply, text->c_str());
      webkit_script_message_reply_unref(reply);
    });
  });
  if (!jsc_value_is_string(message)) {
    answer.send(commands::Outcome::failure("invalid IPC message: expected a JSON text"));
    // TRUE tells WebKit the reply will be answered; the same holds for the return below.
    return TRUE;
  }
  char* text = jsc_value_to_string(message);
  const char* page = app->view_ ? webkit_web_view_get_uri(app->view_) : nullptr;
  const std::string& label = app->main_window_ ? app->main_window_->label() : std::string();
  // The window label is passed twice, followed by whether is_app_url accepts the page the view now
  // shows; with no window the label is empty.
  CallSite site{label, label, page && is_app_url(page)};
  app->bridge_->handle(text, site, std::move(answer));
  g_free(text);
  return TRUE;
}

gboolean GtkShellApp::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* d, WebKitPolicyDecisionType type,
                                       gpointer self) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second web view; links to the world go through the link scripts.
    webkit_policy_decision_ignore(d);
    return TRUE;
  }
  // Only navigation actions are judged; FALSE leaves any other decision, such as a response, to
  // WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(d));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Keyboard activation of a focused link is a link click too.
  const bool activated = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
                         webkit_navigation_action_is_user_gesture(action);
  auto* app = static_cast<GtkShellApp*>(self);
  NavigationVerdict verdict = judge_navigation(app->context_.permissions, uri ? uri : "", activated);
  if (verdict.load) return FALSE;
  // A refused navigation is dropped; when the verdict names an outside address, it goes to the
  // system's default handler and the result is ignored.
  webkit_policy_decision_ignore(d);
  if (verdict.open_outside) app->open_url_async(std::move(*verdict.open_outside), [](Result<Unit, std::string>) {});
  return TRUE;
}

// ---- automation ----

void GtkShellApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->context_.package.name.c_str());
  const config::SemVer& v = app->context_.package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // A driver can start a session before the app is activated; answering create-web-view with
  // ensure_started creates the one window and runs setup, and later sessions get the same view.
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer s) -> WebKitWebView* {
                     return static_cast<GtkShellApp*>(s)->ensure_started();
                   }),
                   app);
}

// ---- window ----

void GtkShellApp::create_window(const config::WindowSettings& ws) {
  WebKitWebsiteDataManager* data = nullptr;
  // With a data directory set, web data is kept under it, with the cache in its cache subfolder;
  // otherwise the data manager is ephemeral and nothing is kept after exit.
  if (!options_.web_data_dir.empty()) {
    std::string base = options_.web_data_dir.string(), cache = (options_.web_data_dir / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  const std::string scheme(kAppScheme);
  // The scheme is registered on the context before the view exists, so the first load of app_url
  // already reaches on_scheme_request.
  webkit_web_context_register_uri_scheme(web_context_, scheme.c_str(), on_scheme_request, this, nullptr);
  if (automation_) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  auto add_script = [&](const char* source) {
    // Scripts are injected into the top frame only, at document start, so a frame inside the page
    // never gets the bridge script or its key.
    WebKitUserScript* s = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, s);
    webkit_user_script_unref(s);
  };
  // The bridge script is added first, ahead of every plug-in's page scripts.
  add_script(scripts::bridge_script(document_key_).c_str());
  for (const Plugin& p : bridge_->plugins())
    for (const std::string& s : p.page_scripts) add_script(s.c_str());
  // The handler is connected to the detailed signal before the name is registered with reply
  // support.
  g_signal_connect(ucm, (std::string("script-message-with-reply-received::") + scripts::kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, scripts::kMessageHandler, nullptr);

  WebKitSettings* settings = webkit_settings_new();
  // Developer tools start off; MainWindow::set_devtools_enabled can turn them on later.
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", ucm,
                                       "settings", settings, "is-controlled-by-automation", automation_ ? TRUE : FALSE,
                                       nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // The web view's own context menu never opens.
  g_signal_connect(view_, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                                  gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  // Returning null from create refuses any new web view the page asks for.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent ev, gpointer s) {
                     // At commit the old document is gone, so its page listener ids are dropped
                     // before the new page can register its own.
                     if (ev == WEBKIT_LOAD_COMMITTED) static_cast<GtkShellApp*>(s)->hub_.clear_page();
                   }),
                   this);

  window_ = gtk_application_window_new(gapp_);
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, ws.title.c_str());
  // The icon is used only when it is exactly 32 by 32 RGBA pixels, 4096 bytes, read with alpha and
  // a row stride of 128 bytes.
  if (context_.window_icon.size() == 32 * 32 * 4) {
    GBytes* bytes = g_bytes_new(context_.window_icon.data(), context_.window_icon.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    gtk_window_set_icon(win, icon);
    g_object_unref(icon);
    g_bytes_unref(bytes);
  }
  gtk_window_set_resizable(win, ws.resizable);
  gtk_window_set_decorated(win, ws.decorations);
  gtk_window_set_deletable(win, ws.closable);
  // The application window's own menu bar stays hidden; the bar built from menubar_ is packed into
  // the box instead.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
  // A window.close() from the page destroys the whole window.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }),
                   window_);
  // The window, view and MainWindow are cleared here, so later calls find no window rather than a
  // destroyed one.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer s) {
                     auto* app = static_cast<GtkShellApp*>(s);
                     app->window_ = nullptr;
                     app->view_ = nullptr;
                     app->main_window_.reset();
                   }),
                   this);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  GtkWidget* bar = menubar_ ? gtk_menu_bar_new_from_model(G_MENU_MODEL(menubar_)) : nullptr;
  if (bar) gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(ws.min_width), static_cast<int>(ws.min_height));
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  // The configured size is the web view's; the menu bar comes on top of it.
  int menu_height = 0;
  if (bar) {
    gtk_widget_show_all(bar);
    gtk_widget_get_preferred_height(bar, nullptr, &menu_height);
  }
  // For an 800 by 600 setting and a 24-pixel bar, the default size becomes 800 by 624.
  gtk_window_set_default_size(win, static_cast<int>(ws.width), static_cast<int>(ws.height) + menu_height);

  // main_window_ is set before the load starts, so bridge calls from the first page already carry
  // its label.
  main_window_ = std::make_unique<MainWindow>(ws.label, view_);
  webkit_web_view_load_uri(view_, app_url(ws.url).c_str());
  if (ws.visible) gtk_widget_show_all(window_);
  if (ws.focus) gtk_window_present(win);
}

WebKitWebView* GtkShellApp::ensure_started() {
  if (started_) return view_;
  // started_ is set before the window and setup run, so a nested call, from setup or a driver,
  // returns view_ instead of building a second window.
  started_ = true;
  // Only the first configured window is created; with none configured, view_ stays null.
  if (const config::WindowSettings* ws = context_.config.windows.empty() ? nullptr : &context_.config.windows.front())
    create_window(*ws);
  if (builder_.hooks.setup) {
    auto r = builder_.hooks.setup(*this);
    // fatal only asks the loop to quit, so the view is still returned.
    if (!r) fatal("Failed to setup app: " + r.error());
  }
  return view_;
}

// ---- application ----

void GtkShellApp::on_startup(GApplication*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  app->add_actions();
  // A failed menu hook has already asked to quit.
  if (!app->build_menu()) return;
  if (app->automation_) {
    // Not unique in automation mode (a driver's instance must never forward to
    // another), yet links of a second process should still reach it.
    GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app->gapp_));
    if (bus)
      g_bus_own_name_on_connection(bus, app->context_.config.identifier.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE, nullptr,
                                   nullptr, nullptr, nullptr);
  }
}

void GtkShellApp::on_activate(GApplication*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // A later activation, such as another launch forwarded here, only brings the window to the
  // front.
  if (app->started_) {
    if (app->window_) gtk_window_present(GTK_WINDOW(app->window_));
    return;
  }
  app->ensure_started();
}

void GtkShellApp::on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // A link may arrive before any activation, so the window and setup come first.
  app->ensure_started();
  std::string payload = "[";
  bool any = false;
  for (gint i = 0; i < n; ++i) {
    char* uri = g_file_get_uri(files[i]);
    bool ours = false;
    // Only URIs of a configured deep-link scheme are kept; one match gives the payload ["URI"],
    // and with none nothing is emitted.
    for (const auto& s : app->context_.config.deep_link_schemes) ours = ours || has_scheme(uri, s);
    if (ours) {
      if (any) payload += ',';
      json::write_string(payload, uri);
      any = true;
    }
    g_free(uri);
  }
  payload += ']';
  if (any) app->emit(kDeepLinkEvent, payload);
}

Result<Unit, std::string> GtkShellApp::open_url(const std::string& url) {
  // On the main thread the launch is synchronous; elsewhere the async launch is queued to the main
  // thread and this thread blocks on the future until its callback sets the value.
  if (std::this_thread::get_id() == g_main_thread) {
    GError* e = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &e)) return err(take_error(e, "cannot open"));
    return Unit{};
  }
  auto done = std::make_shared<std::promise<Result<Unit, std::string>>>();
  auto fut = done->get_future();
  on_main([this, url, done] {
    open_url_async(url, [done](Result<Unit, std::string> r) { done->set_value(std::move(r)); });
  });
  return fut.get();
}

void GtkShellApp::open_url_async(std::string url, std::function<void(Result<Unit, std::string>)> done) {
  // The callback moves to the heap, and the finish callback takes it back into a unique_ptr, so it
  // is called once and then freed.
  auto* cb = new std::function<void(Result<Unit, std::string>)>(std::move(done));
  g_app_info_launch_default_for_uri_async(
      url.c_str(), nullptr, nullptr,
      [](GObject*, GAsyncResult* res, gpointer p) {
        std::unique_ptr<std::function<void(Result<Unit, std::string>)>> f(
            static_cast<std::function<void(Result<Unit, std::string>)>*>(p));
        GError* e = nullptr;
        if (g_app_info_launch_default_for_uri_finish(res, &e)) (*f)(Unit{});
        else (*f)(err(take_error(e, "cannot open")));
      },
      cb);
}

void GtkShellApp::emit(std::string_view event, std::string payload_json) {
  // Runs on the main thread whichever thread emits; native listeners are told first, then the
  // page, only if a view exists and page_listens allows the event.
  on_main([this, e = std::string(event), p = std::move(payload_json)] {
    hub_.deliver_native(e, p);
    if (view_ && hub_.page_listens(e)) {
      std::string js = page_event_script(e, p);
      webkit_web_view_evaluate_javascript(view_, js.c_str(), static_cast<gssize>(js.size()), nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    }
  });
}

int GtkShellApp::run() {
  // --automation is read from argv before the application exists, because it decides the flags;
  // add_main_option only makes GApplication accept the option.
  for (int i = 1; i < options_.argc; ++i)
    if (std::strcmp(options_.argv[i], "--automation") == 0) automation_ = true;
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (automation_) flags = static_cast<GApplicationFlags>(flags | G_APPLICATION_NON_UNIQUE);
  gapp_ = gtk_application_new(context_.config.identifier.c_str(), flags);
  g_application_add_main_option(G_APPLICATION(gapp_), "automation", 0, G_OPTION_FLAG_NONE, G_OPTION_ARG_NONE,
                                "Let a WebDriver client drive the window", nullptr);
  g_signal_connect(gapp_, "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(gapp_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(gapp_, "open", G_CALLBACK(on_open), this);
  int status = g_application_run(G_APPLICATION(gapp_), options_.argc, options_.argv);
  // A fatal error overrides the status g_application_run returned.
  if (exit_code_ != 0) status = exit_code_;
  // The window is destroyed before the menu model and the application it belongs to are released.
  if (window_) gtk_widget_destroy(window_);
  g_clear_object(&menubar_);
  g_clear_object(&gapp_);  // releases the bus name before a restart
  return status;
}

}  // namespace

int run(Builder builder, config::AppContext context, RunOptions options) {
  // Recorded before the app exists, so every later on_main and open_url call is judged against
  // this thread.
  g_main_thread = std::this_thread::get_id();
  // Resolved before an update can rename a new file over it.
  const std::filesystem::path exe = current_executable();
  auto app = std::make_unique<GtkShellApp>(std::move(builder), std::move(context), options);
  int status = app->run();
  const bool restart = app->restart_requested();
  // The app is destroyed first, so its application object, and with it the bus name, is gone
  // before exec.
  app.reset();
  if (restart) {
    // The program's file (which an update may have replaced) with the same
    // arguments, once this instance has let go of its bus name.
    std::vector<char*> argv(options.argv, options.argv + options.argc);
    argv.push_back(nullptr);
    ::execv(exe.empty() ? "/proc/self/exe" : exe.c_str(), argv.data());
    std::perror("restart failed");
    return 1;
  }
  return status;
}

}  // namespace kz::shell
