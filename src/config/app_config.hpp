#pragma once
// The build-time configuration: identity, the one window, the deep-link
// scheme and the package details. Built once, read-only afterwards.

#include <string>
#include <vector>

#include "config/semver.hpp"

namespace kz::config {

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // start page inside the embedded front end
  std::string title = "Kestrovane Zidad";
  double width = 1180, height = 760;         // initial inner size, logical pixels
  double min_width = 860, min_height = 480;  // no maximum
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, decorations = true;
  bool zoom_hotkeys = false;  // Ctrl+plus/minus never zoom the page
  bool drag_drop = true;      // the window takes file drops; the page has no drop handling
  bool maximized = false, fullscreen = false, transparent = false, center = false;
  bool always_on_top = false, always_on_bottom = false, all_workspaces = false, skip_taskbar = false;
  bool content_protected = false, shadow = true;
  bool incognito = false;  // the page's local storage persists between runs
  bool autofill = true;
};

// The page runs without a content security policy and talks to the native
// side directly; it has no file-serving protocol.
struct SecuritySettings {
  std::string csp;      // empty: none
  std::string dev_csp;  // empty: none
  bool freeze_prototype = false;
  bool isolation_frame = false;
  bool asset_protocol = false;
};

// Development builds load the page from a loopback server; this build embeds it.
struct BuildSettings {
  std::string dev_url = "http://localhost:1420/";
  std::string frontend_dist = "../dist";
};

struct PackageDetails {
  std::string name = "Kestrovane Zidad";
  SemVer version;  // parsed from AppConfig::version when the context is built
  std::string authors = "quarnfeld";
  std::string description = "Kestrovane Zidad";
  std::string package_name = "kestrovane-inbox";
};

// Where updates come from and the key their packages must be signed with.
struct UpdaterSettings {
  // One static release manifest, https only.
  std::string endpoint = "https://downloads.quarnfeld.cc/downloads/kestrovane-dezar/latest.json";
  // The base64 text of a minisign public-key file.
  std::string pubkey =
      "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgOTA3MUE2NkNBRUI5NTM4RApSV1NOVTdtdWJLWnhrTm82ekR6cDFCcGJNc0FJ"
      "ZnAwSUhrTENuZjcyS2w0RjhLVmZ6UDFKQ3EzOQo=";
  // An extra CA to trust for the endpoint and the packages (loopback tests); empty: the system's roots.
  std::string ca_file;
};

// The package kind this executable was built as; it picks the manifest's
// platform entry ("linux-x86_64-<kind>" before "linux-x86_64").
inline constexpr const char* kInstallerKind = "bin";

struct AppConfig {
  std::string product_name = "Kestrovane Zidad";
  std::string version = "1.1.0";
  std::string identifier = "cc.quarnfeld.KestrovaneDezar";
  std::vector<WindowSettings> windows{WindowSettings{}};
  // URL schemes whose links the running instance receives.
  std::vector<std::string> deep_link_schemes{"kestrovaneinbox"};
  UpdaterSettings updater;
  SecuritySettings security;
  BuildSettings build;
  // The package's icon files, in this order (drawn by packaging/make_icons).
  std::vector<std::string> icons{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                 "icons/icon.ico"};
  std::string installer_kind = kInstallerKind;
  bool tray_icon = false;
  // The page carries its own access to the commands: no global script interface.
  bool publish_global_api = false;

  const WindowSettings* window(const std::string& label) const {
    for (const auto& w : windows)
      if (w.label == label) return &w;
    return nullptr;
  }
};

}  // namespace kz::config
