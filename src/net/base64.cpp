/*
 * Encodes bytes as padded base64 and decodes it strictly, appending to a caller's string in both
 * directions. The encoder sizes its output once and fills it three bytes at a time, then pads a
 * one- or two-byte remainder. The decoder first blames a stray final byte, then decodes every
 * complete group before the final one, then checks the final group's symbols, padding and unused
 * bits. A table built at compile time maps each byte to its 6-bit value, or to kBad for a byte
 * outside the alphabet.
 */
#include "net/base64.hpp"

#include <array>
#include <cstdint>

namespace kz::net {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kBad = 0xFF;

// Every byte starts as kBad and only the alphabet's symbols get their index, so '=' also maps to
// kBad.
constexpr std::array<std::uint8_t, 256> make_values() {
  std::array<std::uint8_t, 256> t{};
  for (auto& v : t) v = kBad;
  for (std::uint8_t i = 0; i < 64; ++i) t[static_cast<unsigned char>(kAlphabet[i])] = i;
  return t;
}
constexpr std::array<std::uint8_t, 256> kValues = make_values();

std::string symbol_error(const char* what, unsigned char byte, std::size_t offset) {
  return std::string(what) + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

}  // namespace

std::string base64_encode(std::string_view bytes) {
  std::string out;
  base64_encode_into(bytes, out);
  return out;
}

void base64_encode_into(std::string_view bytes, std::string& out) {
  std::size_t o = out.size();
  // Output length is ceil(n/3)*4: for 5 bytes, (5+2)/3*4 = 8 symbols, the last group ending in one
  // '='.
  out.resize(o + (bytes.size() + 2) / 3 * 4);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  for (; i + 3 <= n; i += 3) {
    std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8) | p[i + 2];
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = kAlphabet[v & 63];
  }
  // One byte left: its 8 bits fill the first symbol and the top 2 bits of the second, whose low 4
  // bits are zero.
  if (n - i == 1) {
    std::uint32_t v = std::uint32_t{p[i]} << 16;
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = '=';
    out[o++] = '=';
  } else if (n - i == 2) {
    std::uint32_t v = (std::uint32_t{p[i]} << 16) | (std::uint32_t{p[i + 1]} << 8);
    out[o++] = kAlphabet[v >> 18];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = kAlphabet[(v >> 6) & 63];
    out[o++] = '=';
  }
}

Result<Unit, std::string> base64_decode_into(std::string_view text, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  // Empty text is valid and appends nothing.
  if (n == 0) return Unit{};
  // A text one symbol too long that ends in a stray byte (a line feed, say)
  // is that byte's fault, not the padding's before it.
  if (n % 4 == 1 && p[n - 1] != '=' && kValues[p[n - 1]] == kBad)
    return err(symbol_error("Invalid symbol ", p[n - 1], n - 1));
  // The final group is the last four symbols, or the shorter tail.
  const std::size_t tail = n % 4 == 0 ? 4 : n % 4;
  // For n=10 the tail is 2 and the body 8; for n=8 the tail is 4 and the body 4.
  const std::size_t body = n - tail;
  out.reserve(out.size() + body / 4 * 3 + 2);

  for (std::size_t i = 0; i < body; i += 4) {
    std::uint8_t a = kValues[p[i]], b = kValues[p[i + 1]], c = kValues[p[i + 2]], d = kValues[p[i + 3]];
    // Valid values are below 64 and kBad has every bit set, so the OR equals kBad only when some
    // symbol is bad; the unbounded scan then stops within these four at the first bad byte.
    if ((a | b | c | d) == kBad) {
      for (std::size_t k = i;; ++k) {
        if (kValues[p[k]] == kBad) return err(symbol_error("Invalid symbol ", p[k], k));
      }
    }
    // Four 6-bit values pack into 24 bits, written out as three bytes, high byte first.
    std::uint32_t v = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  }

  // Symbols, then padding; padding may stand only in the group's last two places.
  std::size_t symbols = 0, pads = 0, first_pad = 0;
  std::uint32_t v = 0;
  // A '=' in the first two places is refused, since a group needs at least two symbols; first_pad
  // keeps the offset of the first '='.
  for (std::size_t k = 0; k < tail; ++k) {
    std::size_t at = body + k;
    unsigned char ch = p[at];
    if (ch == '=') {
      if (k < 2) return err(symbol_error("Invalid symbol ", ch, at));
      if (pads++ == 0) first_pad = at;
      continue;
    }
    if (kValues[ch] == kBad || pads > 0) {
      // A symbol after padding is the padding's fault.
      if (pads > 0) return err(symbol_error("Invalid symbol ", '=', first_pad));
      return err(symbol_error("Invalid symbol ", ch, at));
    }
    v = (v << 6) | kValues[ch];
    ++symbols;
  }
  // One symbol carries only 6 bits, less than a byte, so this is a length error (e.g. n=5).
  if (symbols == 1) return err("Invalid input length: " + std::to_string(n));
  // Symbols and padding must fill four places: "QQ" gives 2+0 and fails here.
  if (symbols + pads != 4) return err(std::string("Invalid padding"));
  const std::size_t last = body + symbols - 1;
  if (symbols == 4) {
    out += static_cast<char>(v >> 16);
    out += static_cast<char>((v >> 8) & 0xFF);
    out += static_cast<char>(v & 0xFF);
  } else if (symbols == 3) {
    // Three symbols hold 18 bits: 16 are data and the low 2 must be zero before they are dropped.
    if (v & 0x3) return err(symbol_error("Invalid last symbol ", p[last], last));
    v >>= 2;
    out += static_cast<char>(v >> 8);
    out += static_cast<char>(v & 0xFF);
  } else {
    // Two symbols hold 12 bits: the top 8 are the byte and the low 4 must be zero.
    if (v & 0xF) return err(symbol_error("Invalid last symbol ", p[last], last));
    out += static_cast<char>(v >> 4);
  }
  return Unit{};
}

Result<std::string, std::string> base64_decode(std::string_view text) {
  std::string out;
  auto r = base64_decode_into(text, out);
  // On failure the partly filled string is dropped and only the message is returned.
  if (!r) return err(std::move(r).error());
  return out;
}

}  // namespace kz::net
