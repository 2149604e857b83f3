#pragma once
// The self-updater: one https release manifest, a version strictly newer
// than the running one, a package verified against the configured minisign
// key before anything is written, and the running executable replaced by it
// atomically. Blocking calls: run them off the main thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "config/semver.hpp"
#include "util/result.hpp"

namespace kz::shell::updater {

// What the manifest offers for this platform.
struct Offer {
  config::SemVer version;
  std::string notes;
  std::optional<std::string> date;  // the manifest's "pub_date"
  std::string url;                  // of the package
  std::string signature;            // base64 of the minisign signature file
};

// The manifest's entries looked up for this build, in order.
std::vector<std::string> platform_keys(std::string_view installer_kind);

// Reads a manifest; the offer for the first of `keys` that it names (or its
// top-level "url" and "signature").
Result<Offer, std::string> parse_manifest(std::string_view json_text, const std::vector<std::string>& keys);

// Writes `bytes` beside `target` under a temporary name, syncs it, makes it
// executable and renames it over `target`. On failure `target` is unchanged
// and nothing is left behind.
Result<Unit, std::string> install_executable(const std::filesystem::path& target, std::string_view bytes);

// Download progress: the announced length (once, before the first piece),
// then the length of each piece.
struct ProgressSink {
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  std::function<void(std::uint64_t piece)> piece;
  std::function<void()> finished;
};

class Updater {
 public:
  Updater(config::UpdaterSettings settings, config::SemVer current, std::filesystem::path target,
          std::string installer_kind = config::kInstallerKind);

  // None when the manifest offers nothing newer than the running version.
  Result<std::optional<Offer>, std::string> check() const;
  // The package's bytes, only once they match the offer's signature.
  Result<std::string, std::string> download(const Offer& offer, const ProgressSink& progress = {}) const;
  // Installs bytes that download() returned.
  Result<Unit, std::string> install(std::string_view verified) const;

  const config::SemVer& current() const { return current_; }
  const std::filesystem::path& target() const { return target_; }

 private:
  config::UpdaterSettings settings_;
  config::SemVer current_;
  std::filesystem::path target_;
  std::string kind_;
};

}  // namespace kz::shell::updater
