/*
 * Checks a release manifest for a newer version, downloads and verifies the package, and replaces
 * the running executable with it. check fetches the manifest over https, picks the first matching
 * platform entry, and returns an Offer only for a strictly newer version. download needs that
 * Offer. It parses the configured key and the offered signature first, then streams the body while
 * reporting progress, and returns the bytes only after the signature checks pass. install writes
 * those bytes into a temporary file beside the target and renames it over the target.
 */
#include "shell/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "json/json.hpp"
#include "net/http.hpp"
#include "shell/updater/minisign.hpp"
#include "util/text.hpp"

namespace kz::shell::updater {

namespace {

// The manifest is small, so the whole request is capped. The package download is limited only by
// the stall timeout.
constexpr std::chrono::seconds kManifestTimeout{30};
constexpr std::chrono::seconds kStallTimeout{60};
// A release package is the whole program: allowed well past a CRM answer.
constexpr std::size_t kMaxPackage = std::size_t{512} << 20;

bool is_https(std::string_view url) {
  constexpr std::string_view kScheme = "https://";
  if (url.size() <= kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kScheme[i]) return false;
  }
  return true;
}

// Each request gets a new client built from the configured CA file.
net::Client client_for(const config::UpdaterSettings& s) {
  net::ClientOptions o;
  o.ca_file = s.ca_file;
  return net::Client(o);
}

std::string errno_text(int e) { return std::strerror(e); }

std::optional<std::string> text_field(const json::Value& obj, std::string_view key) {
  const json::Value* v = obj.find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return v->as_string();
}

// Header names are compared without regard to case; only 14-character names are lowercased and
// checked. A value that cannot be parsed gives no length.
std::optional<std::uint64_t> content_length(const net::Response& r) {
  for (const auto& h : r.headers) {
    if (h.name.size() != 14) continue;
    std::string n = h.name;
    for (char& c : n)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (n != "content-length") continue;
    try {
      return std::stoull(h.value);
    } catch (...) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// For the installer kind "deb" this gives "linux-x86_64-deb" and then "linux-x86_64".
// parse_manifest uses the first key found, so the specific entry wins.
std::vector<std::string> platform_keys(std::string_view installer_kind) {
  return {"linux-x86_64-" + std::string(installer_kind), "linux-x86_64"};
}

// When "platforms" is missing or null, the top-level object must carry url and signature itself.
// Missing notes become empty, and the date is optional.
Result<Offer, std::string> parse_manifest(std::string_view json_text, const std::vector<std::string>& keys) {
  auto parsed = json::parse(json_text);
  if (!parsed) return err("the release manifest is not valid JSON: " + parsed.error().message);
  const json::Value& doc = parsed.value();
  if (!doc.is_object()) return err(std::string("the release manifest is not a JSON object"));

  Offer offer;
  auto version = text_field(doc, "version");
  if (!version) return err(std::string("the release manifest has no version"));
  auto semver = config::SemVer::parse(*version);
  if (!semver) return err("the release manifest's version is not a semantic version: " + *version);
  offer.version = *semver;
  offer.notes = text_field(doc, "notes").value_or("");
  offer.date = text_field(doc, "pub_date");

  const json::Value* entry = nullptr;
  std::string where, platform;
  if (const json::Value* platforms = doc.find("platforms"); platforms && !platforms->is_null()) {
    if (!platforms->is_object()) return err(std::string("the release manifest's platforms are not an object"));
    for (const std::string& k : keys) {
      if (const json::Value* e = platforms->find(k)) {
        entry = e;
        platform = k;
        where = "the platform " + k;
        break;
      }
    }
    if (!entry) {
      std::string names;
      // With two keys this produces "the release manifest has no entry for linux-x86_64-deb or
      // linux-x86_64".
      for (const std::string& k : keys) names += (names.empty() ? "" : " or ") + k;
      return err("the release manifest has no entry for " + names);
    }
    if (!entry->is_object()) return err("the release manifest's entry for " + platform + " is not an object");
  } else {
    entry = &doc;
    where = "the release";
  }
  auto url = text_field(*entry, "url");
  auto signature = text_field(*entry, "signature");
  if (!url || url->empty()) return err("the release manifest gives no package address for " + where);
  if (!signature || signature->empty()) return err("the release manifest gives no signature for " + where);
  offer.url = *url;
  offer.signature = *signature;
  return offer;
}

// The temporary file sits in the target's own folder, so the final rename stays on one file system
// and replaces the target in a single step. mkstemp fills the six X's with a unique suffix and
// creates the file.
Result<Unit, std::string> install_executable(const std::filesystem::path& target, std::string_view bytes) {
  const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
  std::string tmpl = (dir / ("." + target.filename().string() + ".update-XXXXXX")).string();
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) return err("cannot write the update into " + dir.string() + ": " + errno_text(errno));
  // errno is saved before close and unlink can change it. The temporary file is removed on every
  // failure after its creation.
  auto fail = [&](std::string what) -> Result<Unit, std::string> {
    int e = errno;
    if (fd >= 0) ::close(fd);
    ::unlink(tmpl.c_str());
    return err(what + ": " + errno_text(e));
  };
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // An interrupted write is retried. A short write continues from the number of bytes already
      // written.
      if (errno == EINTR) continue;
      return fail("cannot write the update into " + dir.string());
    }
    done += static_cast<std::size_t>(n);
  }
  // The old file's permissions, executable by whoever could read it.
  mode_t mode = 0755;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
    if (mode & S_IRUSR) mode |= S_IXUSR;
    if (mode & S_IRGRP) mode |= S_IXGRP;
    if (mode & S_IROTH) mode |= S_IXOTH;
  }
  if (::fchmod(fd, mode) != 0) return fail("cannot make the update executable");
  // The contents reach the disk before any name points at them.
  if (::fsync(fd) != 0) return fail("cannot write the update into " + dir.string());
  if (::close(fd) != 0) {
    // Marked as closed so that fail does not close the descriptor a second time.
    fd = -1;
    return fail("cannot write the update into " + dir.string());
  }
  fd = -1;
  // The running process keeps its old inode open; only the name moves to the new file.
  if (::rename(tmpl.c_str(), target.c_str()) != 0) return fail("cannot replace " + target.string());
  // The rename itself reaches the disk with the folder.
  if (int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return Unit{};
}

// Stores the settings, the current version, the target path and the installer kind that check and
// install use.
Updater::Updater(config::UpdaterSettings settings, config::SemVer current, std::filesystem::path target,
                 std::string installer_kind)
    : settings_(std::move(settings)),
      current_(std::move(current)),
      target_(std::move(target)),
      kind_(std::move(installer_kind)) {}

// A non-2xx status or a manifest that cannot be parsed is an error, while a version no newer than
// the current one gives an empty optional. The package address is checked for https only when a
// newer version is offered.
Result<std::optional<Offer>, std::string> Updater::check() const {
  if (!is_https(settings_.endpoint)) return err("the update endpoint must be an https address: " + settings_.endpoint);
  net::Request req;
  req.url = settings_.endpoint;
  req.headers = {{"Accept", "application/json"}};
  req.total_timeout = kManifestTimeout;
  req.read_body = net::ReadBody::OnSuccess;
  auto res = client_for(settings_).send(req);
  if (!res) return err("could not fetch the release manifest: " + res.error());
  if (res->status < 200 || res->status > 299)
    return err("the release manifest could not be fetched: HTTP " + std::to_string(res->status));
  auto offer = parse_manifest(res->body, platform_keys(kind_));
  if (!offer) return err(std::move(offer).error());
  // Only a strictly newer release; never a downgrade.
  if (!(offer->version > current_)) return std::optional<Offer>{};
  // echo_prefix is used so that the address appears in the error text.
  if (!is_https(offer->url))
    return err("the update package address must be an https address: " + echo_prefix(offer->url));
  return std::optional<Offer>(std::move(offer).value());
}

// Signature and key errors are reported without any network traffic. max_body caps the package at
// 512 MiB.
Result<std::string, std::string> Updater::download(const Offer& offer, const ProgressSink& progress) const {
  if (!is_https(offer.url))
    return err("the update package address must be an https address: " + echo_prefix(offer.url));
  // The key and the signature are read before any byte is fetched.
  auto key = parse_public_key(settings_.pubkey);
  if (!key) return err(std::move(key).error());
  auto sig = parse_signature(offer.signature);
  if (!sig) return err(std::move(sig).error());

  bool started = false;
  net::Request req;
  req.url = offer.url;
  req.headers = {{"Accept", "application/octet-stream"}};
  req.stall_timeout = kStallTimeout;
  req.max_body = kMaxPackage;
  req.read_body = net::ReadBody::OnSuccess;
  // Started is reported on the first body piece, using the response's Content-Length when it has
  // one.
  req.on_body_piece = [&](std::string_view piece, const net::Response& so_far) {
    if (!started) {
      started = true;
      if (progress.started) progress.started(content_length(so_far));
    }
    if (progress.piece) progress.piece(piece.size());
  };
  auto res = client_for(settings_).send(req);
  if (!res) return err("could not download the update: " + res.error());
  if (res->status < 200 || res->status > 299)
    return err("the update could not be downloaded: HTTP " + std::to_string(res->status));
  // An empty body produces no pieces, so Started is still sent here and always comes before
  // Finished.
  if (!started && progress.started) progress.started(content_length(res.value()));
  if (progress.finished) progress.finished();

  // The check runs on the whole body after Finished has been sent, so the page may see Finished
  // followed by a verification failure.
  if (auto ok = verify(key.value(), sig.value(), res->body); !ok)
    return err("the update was not installed: " + ok.error());
  return std::move(res->body);
}

Result<Unit, std::string> Updater::install(std::string_view verified) const {
  // The path is empty when current_executable could not resolve the running file.
  if (target_.empty()) return err(std::string("the running executable could not be found"));
  auto r = install_executable(target_, verified);
  if (!r) return err("the update was not installed: " + r.error());
  return Unit{};
}

}  // namespace kz::shell::updater
