#pragma once
// Scripts added to every page of the window at document start.

#include <string>
#include <string_view>

namespace kz::shell::scripts {

// Name of the page-to-native message channel.
inline constexpr const char* kMessageHandler = "kestrovane";

// Defines window.__kestrovane = { invoke, listen }. Every message carries the
// document key, which only this script (added to the top frame alone) knows:
// a frame inside the page reaches the channel too, but cannot name the key.
std::string bridge_script(std::string_view document_key);
// Link clicks of the shell plugin (page body) and of the opener (window).
extern const char* const kShellLinks;
extern const char* const kOpenerLinks;

}  // namespace kz::shell::scripts
