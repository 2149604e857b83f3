#pragma once
// Scripts added to every page of the window at document start.

namespace kz::shell::scripts {

// Name of the page-to-native message channel.
inline constexpr const char* kMessageHandler = "kestrovane";

// Defines window.__kestrovane = { invoke, listen }.
extern const char* const kBridge;
// Link clicks of the shell plugin (page body) and of the opener (window).
extern const char* const kShellLinks;
extern const char* const kOpenerLinks;

}  // namespace kz::shell::scripts
