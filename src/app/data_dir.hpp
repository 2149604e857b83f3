#pragma once
// The per-user application data folder: $XDG_DATA_HOME (default
// ~/.local/share) joined with the application identifier, created 0700.

#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::app {

// Resolves the folder without creating it; "unknown path" when neither
// XDG_DATA_HOME nor HOME gives an absolute base.
Result<std::filesystem::path, std::string> resolve_data_dir(std::string_view identifier);
// Creates the folder and its missing parents (mode 0700); an existing folder
// is no error. The error is the system's text.
Result<Unit, std::string> create_data_dir(const std::filesystem::path& dir);

}  // namespace kz::app
