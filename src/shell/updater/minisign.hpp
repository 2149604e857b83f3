#pragma once
// minisign signatures over Ed25519 (libsodium): the public key in the
// configuration's form (base64 of the key file's text) and the signature in
// the manifest's form (base64 of the signature file's text). Both the
// prehashed ("ED", BLAKE2b-512 of the file) and the legacy ("Ed", the raw
// file) algorithm are accepted; the trusted comment's signature is checked too.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::shell::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// From the base64 text of a public-key file.
Result<PublicKey, std::string> parse_public_key(std::string_view base64_text);
// From the base64 text of a signature file.
Result<Signature, std::string> parse_signature(std::string_view base64_text);

// Ok only when the key ids agree, the data matches the signature and the
// trusted comment is signed by the same key.
Result<Unit, std::string> verify(const PublicKey& key, const Signature& sig, std::string_view data);

}  // namespace kz::shell::updater
