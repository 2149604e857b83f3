#pragma once
// The file this process was started from, resolved once, before an update can
// rename a new file over it (afterwards /proc/self/exe names the old, deleted
// inode). The updater writes beside it; a restart executes it again.

#include <filesystem>

namespace kz::shell {

// Empty when it cannot be resolved.
const std::filesystem::path& current_executable();

}  // namespace kz::shell
