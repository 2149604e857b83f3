#pragma once
// The build-time configuration: identity, the one window, the deep-link
// scheme and the package details. Built once, read-only afterwards.

#include <string>
#include <vector>

namespace kz::config {

struct WindowSettings {
  std::string label = "main";
  std::string url = "index.html";  // start page inside the embedded front end
  std::string title = "Kestrovane Zidad";
  double width = 1180, height = 760;          // initial inner size, logical pixels
  double min_width = 860, min_height = 480;   // no maximum
  bool resizable = true, maximizable = true, minimizable = true, closable = true;
  bool visible = true, focus = true, decorations = true;
  bool zoom_hotkeys = false;       // Ctrl+plus/minus never zoom the page
  bool drag_drop = true;           // the window takes file drops; the page has no drop handling
};

struct PackageDetails {
  std::string name = "Kestrovane Zidad";
  std::string version = "1.1.0";
  std::string authors = "quarnfeld";
  std::string description = "Kestrovane Zidad";
  std::string package_name = "kestrovane-inbox";
};

struct AppConfig {
  std::string product_name = "Kestrovane Zidad";
  std::string version = "1.1.0";
  std::string identifier = "cc.quarnfeld.KestrovaneDezar";
  std::vector<WindowSettings> windows{WindowSettings{}};
  // URL schemes whose links the running instance receives.
  std::vector<std::string> deep_link_schemes{"kestrovaneinbox"};

  const WindowSettings* window(const std::string& label) const {
    for (const auto& w : windows)
      if (w.label == label) return &w;
    return nullptr;
  }
};

}  // namespace kz::config
