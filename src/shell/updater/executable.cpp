/*
 * Resolves the running executable's path once and keeps it for the life of the process.
 */
#include "shell/updater/executable.hpp"

#include <system_error>

namespace kz::shell {

const std::filesystem::path& current_executable() {
  // Runs only on the first call. An unreadable link leaves the path empty for good.
  static const std::filesystem::path path = [] {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : p;
  }();
  return path;
}

}  // namespace kz::shell
