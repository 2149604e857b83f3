// The updater against a loopback HTTPS release host with a CA made at test
// time, and packages signed at test time by Debian's minisign.
#include "shell/updater/updater.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <sstream>

#include "config/context.hpp"
#include "config/semver.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/release_server.hpp"
#include "json/json.hpp"
#include "net/base64.hpp"
#include "shell/bridge.hpp"
#include "shell/updater/minisign.hpp"

namespace kz::shell::updater {
namespace {

namespace fs = std::filesystem;
using config::SemVer;

// Streams the file's buffer into a string in binary mode, so the bytes come back unchanged; used
// for key files, signatures and installed executables alike.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}
void write_file(const fs::path& p, std::string_view body) {
  std::ofstream out(p, std::ios::binary);
  out << body;
}
// Both output streams are discarded, so only the exit status that std::system returns is left to
// check; callers compare it with 0 for success.
int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

// Each instance owns a fresh directory that is removed with everything inside it when the instance
// is destroyed. Errors go into ec, so teardown never throws. Owner permissions are added back to
// the top folder first, so its entries can still be unlinked after a test has changed its mode.
struct TempDir {
  fs::path path;
  TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template must be a writable array
    // rather than a string literal.
    char tmpl[] = "/tmp/kz-updater-test-XXXXXX";
    path = ::mkdtemp(tmpl);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

// A minisign key pair made by the minisign program.
struct KeyPair {
  // Both files sit in the given directory and are named after `name`, so two pairs in one
  // directory need different names.
  fs::path pub, sec;
  std::string config_form;  // base64 of the public-key file's text
  KeyPair(const fs::path& dir, const std::string& name) : pub(dir / (name + ".pub")), sec(dir / (name + ".key")) {
    // -W makes a key without a password, so later signing runs without a prompt.
    EXPECT_EQ(run("minisign -G -W -p '" + pub.string() + "' -s '" + sec.string() + "'"), 0);
    // The base64 form is what UpdaterSettings::pubkey and parse_public_key take, not the raw file.
    config_form = net::base64_encode(read_file(pub));
  }
  // The manifest's form of a signature of the file.
  std::string sign(const fs::path& file, bool legacy = false, const std::string& comment = "timestamp:1") const {
    // minisign writes the signature next to the file. Any earlier one is removed first, so a
    // failed signing command cannot leave a stale signature to be read back.
    fs::path sig = file.string() + ".minisig";
    fs::remove(sig);
    // -l asks minisign for a legacy signature over the raw data instead of the prehashed one. -t
    // sets the trusted comment, which the forged-comment case below edits.
    EXPECT_EQ(run("minisign -S " + std::string(legacy ? "-l " : "") + "-s '" + sec.string() + "' -m '" + file.string() +
                  "' -t '" + comment + "'"),
              0);
    return net::base64_encode(read_file(sig));
  }
};

TEST(SemVer, ParsesAndOrders) {
  // Rejected forms include too few or too many parts, a leading zero in a numeric part or
  // prerelease identifier, an empty prerelease or build suffix, an empty part and a "v" prefix.
  for (const char* bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.3-", "1.2.3-01", "v1.2.3", "1.2.3+", "1..3", "a.b.c"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
  auto v = SemVer::parse("1.2.3-rc.1+build.5");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->text(), "1.2.3-rc.1+build.5");
  // Each list is in strictly increasing precedence.
  const std::vector<std::string> ordered = {
      "1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",
      "1.0.0",       "1.0.9",         "1.0.10",           "1.1.0",      "1.10.0",       "2.0.0"};
  // Only neighbours are compared. For example, beta.2 < beta.11 and 1.0.9 < 1.0.10 show that
  // numeric identifiers compare as numbers, not as text.
  for (std::size_t i = 0; i + 1 < ordered.size(); ++i)
    EXPECT_LT(*SemVer::parse(ordered[i]), *SemVer::parse(ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
  // Build metadata after '+' takes no part in precedence, so these two compare equal.
  EXPECT_EQ(*SemVer::parse("1.1.0+a"), *SemVer::parse("1.1.0+b"));
}

TEST(Configuration, HoldsTheReleaseValues) {
  auto ctx = config::build_app_context(config::AssetTable{});
  EXPECT_EQ(ctx.config.version, "1.1.0");
  EXPECT_EQ(ctx.package.version.text(), "1.1.0");
  EXPECT_EQ(ctx.package.package_name, "kestrovane-inbox");
  EXPECT_EQ(ctx.package.name, "Kestrovane Zidad");
  EXPECT_EQ(ctx.config.identifier, "cc.quarnfeld.KestrovaneDezar");
  EXPECT_EQ(ctx.config.deep_link_schemes, std::vector<std::string>{"kestrovaneinbox"});
  EXPECT_EQ(ctx.config.installer_kind, "bin");
  EXPECT_EQ(ctx.config.icons.front(), "icons/32x32.png");
  EXPECT_EQ(ctx.config.icons.size(), 5u);
  // The window icon: 32 x 32 RGBA, transparent corners, the blue square inside.
  ASSERT_EQ(ctx.window_icon.size(), 4096u);
  // Byte 3 is the alpha of the top-left pixel, which must be fully transparent.
  EXPECT_EQ(ctx.window_icon[3], 0);
  // Row 16, column 3 is pixel 16·32+3 = 515, at byte offset 2060. Its alpha (index 3) must be
  // opaque and its blue (index 2) must exceed its red (index 0).
  const std::uint8_t* mid_left = &ctx.window_icon[(16 * 32 + 3) * 4];
  EXPECT_EQ(mid_left[3], 255);
  EXPECT_GT(mid_left[2], mid_left[0]);
  config::UpdaterSettings release;
  EXPECT_TRUE(release.endpoint.starts_with("https://"));
  EXPECT_TRUE(release.endpoint.ends_with("/downloads/kestrovane-dezar/latest.json"));
  EXPECT_EQ(release.pubkey.size(), 152u);
  EXPECT_TRUE(parse_public_key(release.pubkey));
  // Keys are tried in this order, so the installer-specific entry wins over the generic one.
  EXPECT_EQ(platform_keys("bin"), (std::vector<std::string>{"linux-x86_64-bin", "linux-x86_64"}));
}

// The three successful cases show that the -bin entry is preferred, that the generic entry is used
// when no -bin entry exists, and that a flat manifest without a platforms map is accepted. Each
// failure must produce its exact message.
TEST(Manifest, PicksThePlatformEntry) {
  const auto keys = platform_keys("bin");
  struct Case {
    const char* json;
    const char* url;  // nullptr: fails with `error`
    const char* error;
  } cases[] = {
      {R"({"version":"1.2.0","platforms":{"linux-x86_64-bin":{"url":"https://a/1","signature":"s"},
          "linux-x86_64":{"url":"https://a/2","signature":"s"}}})",
       "https://a/1", nullptr},
      {R"({"version":"1.2.0","platforms":{"windows-x86_64":{"url":"https://w","signature":"s"},
          "linux-x86_64":{"url":"https://a/2","signature":"s"}}})",
       "https://a/2", nullptr},
      {R"({"version":"1.2.0","url":"https://a/3","signature":"s"})", "https://a/3", nullptr},
      {R"({"version":"1.2.0","platforms":{"windows-x86_64-msi":{"url":"https://w","signature":"s"}}})", nullptr,
       "the release manifest has no entry for linux-x86_64-bin or linux-x86_64"},
      {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"signature":"s"}}})", nullptr,
       "the release manifest gives no package address for the platform linux-x86_64"},
      {R"({"version":"1.2.0","platforms":{"linux-x86_64":{"url":"https://a"}}})", nullptr,
       "the release manifest gives no signature for the platform linux-x86_64"},
      {R"({"version":"1.2.0"})", nullptr, "the release manifest gives no package address for the release"},
      {R"({"version":"latest","url":"https://a","signature":"s"})", nullptr,
       "the release manifest's version is not a semantic version: latest"},
      {R"({"url":"https://a","signature":"s"})", nullptr, "the release manifest has no version"},
      {R"([1])", nullptr, "the release manifest is not a JSON object"},
  };
  // An ASSERT inside the loop stops the whole test at the first case that goes the wrong way.
  for (const auto& c : cases) {
    auto r = parse_manifest(c.json, keys);
    if (c.url) {
      ASSERT_TRUE(r) << c.json << ": " << r.error();
      EXPECT_EQ(r->url, c.url);
    } else {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error(), c.error);
    }
  }
  auto full = parse_manifest(R"({"version":"1.2.0","notes":"Fixes","pub_date":"2026-01-02T03:04:05Z",
                                 "url":"https://a","signature":"s"})",
                             keys);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->notes, "Fixes");
  EXPECT_EQ(full->date, "2026-01-02T03:04:05Z");
}

TEST(Minisign, VerifiesBothAlgorithmsAndRefusesTheRest) {
  TempDir dir;
  KeyPair trusted(dir.path, "trusted"), other(dir.path, "other");
  const fs::path file = dir.path / "package";
  // 100000 'x' bytes plus the 11-byte tail give a 100011-byte package.
  write_file(file, std::string(100000, 'x') + "the package");
  auto key = parse_public_key(trusted.config_form);
  ASSERT_TRUE(key) << key.error();
  const std::string data = read_file(file);

  // A signature whose trusted comment was changed after signing.
  std::string forged_comment;
  {
    // 28 is the length of "trusted comment: timestamp:1". The replacement has the same length, so
    // only the comment changes and every other byte of the signature stays where it was.
    auto text = net::base64_decode(trusted.sign(file)).value();
    auto at = text.find("trusted comment: timestamp:1");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 28, "trusted comment: timestamp:2");
    forged_comment = net::base64_encode(text);
  }
  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    const char* error;  // nullptr: verifies
  } cases[] = {
      {"prehashed", trusted.sign(file), data, nullptr},
      {"legacy", trusted.sign(file, true), data, nullptr},
      {"tampered package", trusted.sign(file), data + "!", "the update package does not match its signature"},
      {"tampered legacy", trusted.sign(file, true), "X" + data.substr(1),
       "the update package does not match its signature"},
      {"another key", other.sign(file), data, "the update was signed with another key"},
      {"forged trusted comment", forged_comment, data, "the update signature's trusted comment does not match"},
  };
  // Every signature in the table must parse; only verify decides the outcome. The table separates
  // bad data, a wrong key and an edited trusted comment.
  for (const auto& c : cases) {
    auto sig = parse_signature(c.signature);
    ASSERT_TRUE(sig) << c.name << ": " << sig.error();
    auto r = verify(key.value(), sig.value(), c.data);
    if (!c.error) EXPECT_TRUE(r) << c.name << ": " << r.error();
    else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error(), c.error) << c.name;
    }
  }
  // Each of these inputs must be refused by parsing, before any verification.
  for (const char* bad : {"", "!!!", "dW50cnVzdGVkIGNvbW1lbnQ6IHgK"}) EXPECT_FALSE(parse_signature(bad)) << bad;
  // A key file whose key line is not a valid key must be refused.
  EXPECT_FALSE(parse_public_key(net::base64_encode("untrusted comment: x\nAAAA\n")));
}

// A release host with a signed package, and an installed "old" executable.
struct Release {
  TempDir dir;
  KeyPair trusted{dir.path, "trusted"}, other{dir.path, "other"};
  fakes::ReleaseServer server;
  fs::path install_dir = dir.path / "app";
  fs::path target = install_dir / "kestrovane-zidad";
  // The scripts print their versions, so running the installed file shows which one is in place.
  // Each body is 21 bytes.
  std::string old_exe = "#!/bin/sh\necho 1.1.0\n";
  std::string new_exe = "#!/bin/sh\necho 1.2.0\n";

  Release() {
    fs::create_directories(install_dir);
    write_file(target, old_exe);
    fs::permissions(target, fs::perms(0755));
    // publish signs this copy, and the server serves the same bytes. A signature therefore matches
    // unless a test later replaces the served body.
    write_file(dir.path / "new", new_exe);
    server.put("/pkg/kestrovane-zidad", new_exe);
  }
  config::UpdaterSettings settings() const {
    config::UpdaterSettings s;
    s.endpoint = server.base_url() + "/downloads/kestrovane-dezar/latest.json";
    s.pubkey = trusted.config_form;
    s.ca_file = server.ca_file().string();
    return s;
  }
  // Publishes a manifest for `version` whose package is signed by `signer`.
  void publish(const std::string& version, const KeyPair& signer, const std::string& platform = "linux-x86_64") {
    std::string m = R"({"version":")" + version + R"(","notes":"New things","pub_date":"2026-03-01T10:00:00Z",)" +
                    R"("platforms":{")" + platform + R"(":{"url":")" + server.base_url() +
                    R"(/pkg/kestrovane-zidad","signature":")" + signer.sign(dir.path / "new") + R"("}}})";
    server.put("/downloads/kestrovane-dezar/latest.json", m);
  }
  // The installed version is fixed at 1.1.0 to match old_exe, and the update goes to target.
  Updater updater(config::UpdaterSettings s) const { return Updater(std::move(s), *SemVer::parse("1.1.0"), target); }
  Updater updater() const { return updater(settings()); }
  // Lists every entry in the install folder other than target, that is, anything an install or a
  // failed download left behind.
  std::vector<std::string> leftovers() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(install_dir))
      if (e.path() != target) out.push_back(e.path().filename().string());
    return out;
  }
};

TEST(Updater, InstallsANewerSignedRelease) {
  Release r;
  r.publish("1.2.0", r.trusted);
  auto u = r.updater();
  auto offer = u.check();
  ASSERT_TRUE(offer) << offer.error();
  ASSERT_TRUE(offer.value());
  EXPECT_EQ(offer.value()->version.text(), "1.2.0");
  EXPECT_EQ(offer.value()->notes, "New things");
  // A check fetches only the manifest; the package is not requested until download.
  EXPECT_EQ(r.server.requested(), std::vector<std::string>{"/downloads/kestrovane-dezar/latest.json"});

  std::optional<std::uint64_t> announced;
  std::uint64_t pieces = 0;
  bool finished = false;
  // The three callbacks receive the announced total length, each chunk's size, and the end of the
  // download.
  ProgressSink sink{[&](std::optional<std::uint64_t> n) { announced = n; }, [&](std::uint64_t n) { pieces += n; },
                    [&] { finished = true; }};
  auto bytes = u.download(*offer.value(), sink);
  ASSERT_TRUE(bytes) << bytes.error();
  // Both the announced length and the summed chunks must equal the 21 bytes of new_exe.
  EXPECT_EQ(announced, r.new_exe.size());
  EXPECT_EQ(pieces, r.new_exe.size());
  EXPECT_TRUE(finished);
  EXPECT_EQ(read_file(r.target), r.old_exe) << "nothing is written before install";

  ASSERT_TRUE(u.install(bytes.value()));
  EXPECT_EQ(read_file(r.target), r.new_exe);
  // The installed file must keep the owner's execute bit so the shell run below works.
  EXPECT_EQ(fs::status(r.target).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(r.leftovers().empty());
  // The installed file runs and reports its version.
  EXPECT_EQ(run("test \"$(" + r.target.string() + ")\" = 1.2.0"), 0);
}

TEST(Updater, OffersOnlyAStrictlyNewerVersion) {
  Release r;
  // None of these is strictly newer than 1.1.0. Equal versions, lower versions and pre-releases of
  // 1.1.0 are refused, and 1.1.0+rebuild ties because build metadata is ignored.
  for (const char* version : {"1.1.0", "1.0.9", "1.1.0-rc.1", "1.1.0+rebuild", "0.9.0"}) {
    r.publish(version, r.trusted);
    auto offer = r.updater().check();
    ASSERT_TRUE(offer) << version << ": " << offer.error();
    EXPECT_FALSE(offer.value()) << version;
  }
  // 1.2.0-beta.1 is offered because a pre-release of a higher version still ranks above 1.1.0.
  for (const char* version : {"1.1.1", "1.2.0-beta.1", "2.0.0"}) {
    r.publish(version, r.trusted);
    auto offer = r.updater().check();
    ASSERT_TRUE(offer) << version << ": " << offer.error();
    EXPECT_TRUE(offer.value()) << version;
  }
}

TEST(Updater, RefusesBadPackagesAndLeavesTheOldExecutable) {
  Release r;
  struct Case {
    const char* name;
    std::function<void(Release&)> arrange;
    std::string error;
  } cases[] = {
      {"signed by another key", [](Release& x) { x.publish("1.2.0", x.other); },
       "the update was not installed: the update was signed with another key"},
      {"tampered package",
       [](Release& x) {
         x.publish("1.2.0", x.trusted);
         // The body changes after signing, so the served bytes no longer match the signature in
         // the manifest.
         x.server.put("/pkg/kestrovane-zidad", x.new_exe + "rm -rf ~\n");
       },
       "the update was not installed: the update package does not match its signature"},
      {"package missing",
       [](Release& x) {
         x.publish("1.2.0", x.trusted);
         // The third argument sets the HTTP status the server answers with.
         x.server.put("/pkg/kestrovane-zidad", "gone", 404);
       },
       "the update could not be downloaded: HTTP 404"},
  };
  for (const auto& c : cases) {
    c.arrange(r);
    auto u = r.updater();
    auto offer = u.check();
    // The manifest is valid in every case, so check succeeds; each fault must appear in download,
    // before install is ever called.
    ASSERT_TRUE(offer && offer.value()) << c.name;
    auto bytes = u.download(*offer.value());
    ASSERT_FALSE(bytes) << c.name;
    EXPECT_EQ(bytes.error(), c.error) << c.name;
    EXPECT_EQ(read_file(r.target), r.old_exe) << c.name;
    EXPECT_TRUE(r.leftovers().empty()) << c.name;
    // Restores the good package body so that the next case starts from a consistent server; each
    // case republishes its own manifest.
    r.server.put("/pkg/kestrovane-zidad", r.new_exe);
  }
}

TEST(Updater, ChecksFailWithoutAUsableEndpointOrEntry) {
  Release r;
  // This server speaks plain http and answers every GET with an empty JSON object. No request must
  // ever reach it.
  fakes::FakeServer plain;
  plain.on("GET", "*", fakes::Reply::json("{}"));
  struct Case {
    const char* name;
    std::function<config::UpdaterSettings(Release&)> settings;
    std::string error_start;
  } cases[] = {
      {"no entry for this platform",
       [](Release& x) {
         x.publish("1.2.0", x.trusted, "windows-x86_64-msi");
         return x.settings();
       },
       "the release manifest has no entry for linux-x86_64-bin or linux-x86_64"},
      {"plain http endpoint",
       [&plain](Release& x) {
         auto s = x.settings();
         s.endpoint = plain.base_url() + "/downloads/kestrovane-dezar/latest.json";
         return s;
       },
       "the update endpoint must be an https address: http://"},
      {"certificate not trusted",
       [](Release& x) {
         x.publish("1.2.0", x.trusted);
         auto s = x.settings();
         // Without the test CA file, the release host's certificate cannot be verified and the
         // fetch fails. Only the prefix is compared, because the rest of the message comes from
         // the TLS layer.
         s.ca_file.clear();
         return s;
       },
       "could not fetch the release manifest: "},
      {"package over plain http",
       [&plain](Release& x) {
         x.server.put("/downloads/kestrovane-dezar/latest.json",
                      R"({"version":"1.2.0","url":")" + plain.base_url() + R"(/pkg","signature":"x"})");
         return x.settings();
       },
       "the update package address must be an https address: http://"},
      {"no manifest",
       [](Release& x) {
         x.server.put("/downloads/kestrovane-dezar/latest.json", "", 404);
         return x.settings();
       },
       "the release manifest could not be fetched: HTTP 404"},
  };
  for (const auto& c : cases) {
    auto offer = r.updater(c.settings(r)).check();
    ASSERT_FALSE(offer) << c.name;
    EXPECT_TRUE(offer.error().starts_with(c.error_start)) << c.name << ": " << offer.error();
  }
  // Both http cases are refused before any connection is made, because the plain server saw no
  // request at all.
  EXPECT_EQ(plain.requests().size(), 0u) << "nothing goes out over plain http";
  EXPECT_EQ(read_file(r.target), r.old_exe);
}

TEST(Updater, AnUnwritableFolderFailsCleanly) {
  Release r;
  r.publish("1.2.0", r.trusted);
  auto u = r.updater();
  auto offer = u.check();
  ASSERT_TRUE(offer && offer.value());
  auto bytes = u.download(*offer.value());
  ASSERT_TRUE(bytes) << bytes.error();
  // The install folder becomes read and execute only. The parent folder gets 0755 because mkdtemp
  // makes it 0700, and the unprivileged child must be able to pass through it.
  fs::permissions(r.install_dir, fs::perms(0555));
  fs::permissions(r.dir.path, fs::perms(0755));

  // Root writes anywhere: the install then runs as an unprivileged user.
  int pipe_fd[2];
  // A pipe carries the child's result text back to the parent. The fork confines the change of
  // user to the child, so the rest of the test keeps its own identity.
  ASSERT_EQ(::pipe(pipe_fd), 0);
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(pipe_fd[0]);
    // The group must be dropped before the user, because after setuid a non-root process can no
    // longer change its group. Exit code 3 marks a failed drop, and exit code 4 a failed write.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    auto res = u.install(bytes.value());
    std::string text = res ? std::string("installed") : res.error();
    if (::write(pipe_fd[1], text.data(), text.size()) < 0) ::_exit(4);
    ::_exit(0);
  }
  ::close(pipe_fd[1]);
  std::string text;
  char buf[512];
  // The parent has already closed its write end, so read returns 0 once the child exits, and the
  // loop ends instead of blocking.
  for (ssize_t n; (n = ::read(pipe_fd[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  ::close(pipe_fd[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  // Any exit status other than 0 means the child's setup failed, not the install, so the text
  // would not be meaningful.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(text, "the update was not installed: cannot write the update into " + r.install_dir.string() +
                      ": Permission denied");
  // Restores write access before leftovers is checked and before TempDir removes the folder.
  fs::permissions(r.install_dir, fs::perms(0755));
  EXPECT_EQ(read_file(r.target), r.old_exe);
  EXPECT_TRUE(r.leftovers().empty());
}

// The plug-in commands through the bridge, as the page calls them.
class RecordingApp final : public App {
 public:
  explicit RecordingApp(config::UpdaterSettings s) : ctx_(config::build_app_context(config::AssetTable{})) {
    ctx_.config.updater = std::move(s);
  }
  const config::AppContext& context() const override { return ctx_; }
  const runtime::StateRegistry& state() const override { return state_; }
  Window* window(std::string_view) override { return nullptr; }
  std::uint64_t listen(std::string, EventHandler) override { return 0; }
  // Reports success at once, through the callback, without opening anything.
  void open_url_async(std::string, std::function<void(Result<Unit, std::string>)> done) override { done(Unit{}); }
  void restart() override {}
  Result<Unit, std::string> open_url(const std::string&) override { return Unit{}; }
  void emit(std::string_view event, std::string payload) override {
    std::lock_guard lock(mu);
    events.emplace_back(std::string(event), std::move(payload));
  }
  std::mutex mu;
  std::vector<std::pair<std::string, std::string>> events;

 private:
  config::AppContext ctx_;
  runtime::StateRegistry state_;
};

TEST(UpdaterCommands, CheckDescribesTheUpdateAndTheHandleInstallsIt) {
  Release r;
  r.publish("1.2.0", r.trusted);
  RecordingApp app(r.settings());
  // The plug-in installs over the running executable; here that is the test
  // binary, so only the answers before the install are looked at through it.
  Bridge bridge(app, {resources_module(), updater_plugin()}, nullptr, "k");
  auto send = [&](std::string msg) {
    // Inserts "key":"k", just after the opening brace, so each message carries the key the bridge
    // was built with.
    msg.insert(1, R"("key":"k",)");
    std::promise<std::string> answer;
    auto got = answer.get_future();
    // The reply fulfils a promise, so send blocks until the outcome arrives, whether the bridge
    // answers at once or later.
    bridge.handle(msg, CallSite{"main", "main", true},
                  commands::Reply([&](commands::Outcome o) { answer.set_value(reply_envelope(o)); }));
    return got.get();
  };
  auto checked = json::parse(send(R"({"cmd":"plugin:updater|check"})"));
  ASSERT_TRUE(checked);
  const json::Value* ok = checked.value().find("ok");
  ASSERT_TRUE(ok && ok->is_object()) << json::to_json(checked.value());
  EXPECT_EQ(ok->find("version")->as_string(), "1.2.0");
  EXPECT_EQ(ok->find("currentVersion")->as_string(), "1.1.0");
  EXPECT_EQ(ok->find("notes")->as_string(), "New things");
  EXPECT_EQ(ok->find("date")->as_string(), "2026-03-01T10:00:00Z");
  // rid is the handle that later commands use to refer to this checked update.
  const std::string rid = std::to_string(ok->find("rid")->as_number().as_i64());

  // A package signed by another key is refused before anything is written.
  r.publish("1.2.0", r.other);
  auto other = json::parse(send(R"({"cmd":"plugin:updater|check"})"));
  const std::string other_rid = std::to_string(other.value().find("ok")->find("rid")->as_number().as_i64());
  // The running executable is read before and after the call to show that the refused update left
  // it untouched.
  const auto exe_before = read_file("/proc/self/exe");
  EXPECT_EQ(send(R"({"cmd":"plugin:updater|download_and_install","args":{"rid":)" + other_rid + R"(,"onEvent":4}})"),
            R"({"err":"the update was not installed: the update was signed with another key"})");
  EXPECT_EQ(read_file("/proc/self/exe"), exe_before);
  {
    std::lock_guard lock(app.mu);
    // Exactly three events arrive: Started with contentLength 21, a single 21-byte chunk, and
    // Finished. The download completes before the signature check refuses the package.
    ASSERT_EQ(app.events.size(), 3u);
    EXPECT_EQ(app.events[0],
              (std::pair<std::string, std::string>{"updater://download-progress/4",
                                                   R"({"event":"Started","data":{"contentLength":21}})"}));
    EXPECT_EQ(app.events[1].second, R"({"event":"Progress","data":{"chunkLength":21}})");
    EXPECT_EQ(app.events[2].second, R"({"event":"Finished"})");
  }
  // A refused download leaves nothing to install on that handle.
  EXPECT_EQ(send(R"({"cmd":"plugin:updater|install","args":{"rid":)" + other_rid + "}}"),
            R"({"err":"the update has not been downloaded"})");

  // A closed handle is gone.
  EXPECT_EQ(send(R"({"cmd":"plugin:resources|close","args":{"rid":)" + rid + "}}"), R"({"ok":null})");
  EXPECT_EQ(send(R"({"cmd":"plugin:updater|download_and_install","args":{"rid":)" + rid + "}}"),
            R"({"err":"the update is no longer available; check for updates again"})");

  // An argument object without rid is rejected while the arguments are decoded, and the whole
  // message is returned as err.
  EXPECT_EQ(send(R"({"cmd":"plugin:updater|download_and_install","args":{}})"),
            "{\"err\":\"invalid args `rid` for command `plugin:updater|download_and_install`: "
            "command plugin:updater|download_and_install missing required key rid\"}");

  // Nothing newer: null.
  r.publish("1.1.0", r.trusted);
  // Publishing the current version makes check answer with null instead of an update description.
  EXPECT_EQ(send(R"({"cmd":"plugin:updater|check"})"), R"({"ok":null})");
}

}  // namespace
}  // namespace kz::shell::updater
