/*
 * Resolves and creates the per-user data folder: resolve_data_dir takes an absolute base from the
 * environment and appends the identifier, and create_data_dir makes each path prefix in turn, then
 * checks that the result is a directory.
 */
#include "app/data_dir.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kz::app {

Result<std::filesystem::path, std::string> resolve_data_dir(std::string_view identifier) {
  std::filesystem::path base;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // An empty or relative XDG_DATA_HOME is ignored and HOME is used instead.
  if (xdg && *xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return err(std::string("unknown path"));
    base = std::filesystem::path(home) / ".local" / "share";
  }
  return base / std::string(identifier);
}

Result<Unit, std::string> create_data_dir(const std::filesystem::path& dir) {
  std::filesystem::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // The prefixes are made in order, so "/a/b" tries "/", "/a" and "/a/b", and EEXIST on those
    // that already exist is passed over.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      return err(std::string(std::strerror(errno)) + ": " + partial.string());
    }
  }
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return err(std::string(std::strerror(errno)) + ": " + dir.string());
  if (!S_ISDIR(st.st_mode)) return err(std::string(std::strerror(EEXIST)) + ": " + dir.string());
  // The last folder is ours: keep it private even if it existed before.
  ::chmod(dir.c_str(), 0700);
  return Unit{};
}

}  // namespace kz::app
