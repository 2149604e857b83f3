#pragma once
// URL texts: RFC 3986 path segments, HTML-form (application/x-www-form-urlencoded)
// encoding and decoding of query pairs, and the WHATWG URL Standard's parser
// for absolute URLs (no base, no state override).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kz::net {

using QueryPair = std::pair<std::string, std::string>;

// One path segment: every byte other than ASCII letters, digits and "-._~"
// becomes "%" and two upper-case hexadecimal digits, so the text can neither
// add segments nor start a query or a fragment.
std::string encode_path_segment(std::string_view text);

// The form encoding of one key or value (WHATWG urlencoded serializer):
// letters, digits and "*-._" stay, a blank becomes "+", every other byte
// becomes "%" and two upper-case hexadecimal digits.
std::string form_encode(std::string_view text);

// "k=v&k2=v2" in list order; empty for no pairs.
std::string form_encode_pairs(const std::vector<QueryPair>& pairs);

// The WHATWG urlencoded parser: split at "&", skip empty pieces, split each
// at its first "=", "+" becomes a blank, percent-escapes are decoded, and
// bytes that are not valid UTF-8 become U+FFFD.
std::vector<QueryPair> form_decode(std::string_view query);

// Percent-decoding of bytes ("%zz" stays as it is).
std::string percent_decode(std::string_view text);
// Replaces every maximal invalid UTF-8 subsequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
bool valid_utf8(std::string_view bytes);

// A URL record of the WHATWG URL Standard, as far as this program needs it.
struct Url {
  std::string scheme;  // lower-cased, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;      // serialized host; IPv6 in brackets
  std::optional<std::uint16_t> port;    // absent: the scheme's default or none
  std::string path;                     // as written (not normalised)
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"
  bool special = false;                 // http, https, ws, wss, ftp, file
  bool opaque_path = false;
};

// Parses an absolute URL; nullopt when the standard's parser fails on it.
std::optional<Url> parse_url(std::string_view input);

// localhost, 127.0.0.0/8 or [::1] (a host as parse_url gives it).
bool is_loopback_host(std::string_view host);

// An absolute https URL, or an http URL to a loopback host.
bool is_secure_or_loopback(const Url& url);

}  // namespace kz::net
