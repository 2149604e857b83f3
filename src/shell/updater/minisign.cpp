/*
 * Parses minisign public keys and signatures from their base64-wrapped file text, then checks data
 * against them with libsodium. Each parser decodes the outer base64, splits the result into lines,
 * checks the fixed comment prefixes, and decodes the inner base64 line. It accepts the result only
 * at the exact byte length, then slices that result into fixed arrays. verify needs a parsed key
 * and a parsed signature, and it checks the data signature before the signature over the trusted
 * comment.
 */
#include "shell/updater/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <vector>

#include "net/base64.hpp"

namespace kz::shell::updater {

namespace {

// Splits on \n and drops one trailing \r per line. "a\n\nb" gives "a", "", "b"; a final newline
// adds no empty line, so "a\n" gives only "a".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.push_back(line);
    if (nl == std::string_view::npos) break;
    text.remove_prefix(nl + 1);
  }
  return out;
}

Result<std::string, std::string> decode(std::string_view b64, const char* what) {
  auto bytes = net::base64_decode(b64);
  if (!bytes) return err(std::string(what) + " is not valid base64: " + bytes.error());
  return std::move(bytes).value();
}

// Copies exactly N bytes and checks no length. Callers pass slices of buffers whose total size
// they have already checked.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

// sodium_init runs once. The result is cached in a static, whose first initialization is
// thread-safe.
bool init_sodium() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

}  // namespace

Result<PublicKey, std::string> parse_public_key(std::string_view base64_text) {
  auto text = decode(base64_text, "the update public key");
  if (!text) return err(std::move(text).error());
  auto lines = lines_of(text.value());
  // 19 is the length of "untrusted comment: ", so this compares the whole prefix.
  if (lines.size() < 2 || lines[0].substr(0, 19) != "untrusted comment: ")
    return err(std::string("the update public key is not a minisign public key"));
  auto raw = decode(lines[1], "the update public key");
  if (!raw) return err(std::move(raw).error());
  const std::string& b = raw.value();
  // 42 bytes make up the 2-byte algorithm tag, the 8-byte key id and the 32-byte Ed25519 key.
  if (b.size() != 42 || b.compare(0, 2, "Ed") != 0)
    return err(std::string("the update public key is not a minisign Ed25519 key"));
  PublicKey k;
  copy_into(k.key_id, std::string_view(b).substr(2, 8));
  copy_into(k.key, std::string_view(b).substr(10, 32));
  return k;
}

Result<Signature, std::string> parse_signature(std::string_view base64_text) {
  auto text = decode(base64_text, "the update signature");
  if (!text) return err(std::move(text).error());
  auto lines = lines_of(text.value());
  constexpr std::string_view kTrusted = "trusted comment: ";
  if (lines.size() < 4 || lines[0].substr(0, 19) != "untrusted comment: " ||
      lines[2].substr(0, kTrusted.size()) != kTrusted)
    return err(std::string("the update signature is not a minisign signature"));
  auto raw = decode(lines[1], "the update signature");
  if (!raw) return err(std::move(raw).error());
  const std::string& b = raw.value();
  // 74 bytes make up the 2-byte tag, the 8-byte key id and the 64-byte signature.
  if (b.size() != 74 || (b.compare(0, 2, "ED") != 0 && b.compare(0, 2, "Ed") != 0))
    return err(std::string("the update signature uses an unknown algorithm"));
  Signature s;
  // The tag "ED" marks the prehashed form and "Ed" the legacy form.
  s.prehashed = b[1] == 'D';
  copy_into(s.key_id, std::string_view(b).substr(2, 8));
  copy_into(s.signature, std::string_view(b).substr(10, 64));
  s.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  // The fourth line is the signature over the data signature followed by the trusted comment text.
  // verify checks it against the same key.
  auto global = decode(lines[3], "the update signature's trusted comment signature");
  if (!global) return err(std::move(global).error());
  if (global.value().size() != 64)
    return err(std::string("the update signature's trusted comment signature is malformed"));
  copy_into(s.global_signature, global.value());
  return s;
}

Result<Unit, std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data) {
  if (!init_sodium()) return err(std::string("the signature library could not start"));
  // Differing key ids are rejected before any signature is checked.
  if (key.key_id != sig.key_id) return err(std::string("the update was signed with another key"));

  // crypto_generichash_BYTES_MAX is 64, so the prehashed path signs a BLAKE2b-512 digest of the
  // data instead of the data itself.
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  const unsigned char* msg = reinterpret_cast<const unsigned char*>(data.data());
  unsigned long long len = data.size();
  if (sig.prehashed) {
    crypto_generichash(hash.data(), hash.size(), msg, len, nullptr, 0);
    msg = hash.data();
    len = hash.size();
  }
  if (crypto_sign_verify_detached(sig.signature.data(), msg, len, key.key.data()) != 0)
    return err(std::string("the update package does not match its signature"));

  // The trusted comment is signed together with the signature.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0)
    return err(std::string("the update signature's trusted comment does not match"));
  return Unit{};
}

}  // namespace kz::shell::updater
