/*
 * Parses and encodes URL text, none of it through shared state. parse_url trims the input, reads
 * the scheme and decides from it whether there is an authority. The authority's host goes through
 * parse_host, which picks a bracketed IPv6 parser, a percent-encoded opaque host for non-special
 * schemes, or a lower-cased domain that becomes dotted IPv4 when its last label is a number.
 * take_tail then splits what follows into fragment, query and path. The form and percent codecs
 * and the UTF-8 checks work on their own and are also used by the host parser.
 */
#include "net/url.hpp"

#include <array>
#include <cstring>

#include "util/text.hpp"

namespace kz::net {

namespace {

// Upper-case digits indexed by a byte's high and low four bits, so percent(0x0A) writes "%0A".
constexpr char kHex[] = "0123456789ABCDEF";

bool is_alpha(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Callers check is_hex first; any other byte falls through to the upper-case branch.
int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}
// ASCII only: bytes of a UTF-8 sequence pass unchanged, so lower-casing a domain cannot break its
// encoding.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void percent(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool special_scheme(std::string_view s) {
  return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}
// file and every non-special scheme have no default, so an explicit port is always kept for them.
std::optional<std::uint16_t> default_port(std::string_view s) {
  if (s == "http" || s == "ws") return 80;
  if (s == "https" || s == "wss") return 443;
  if (s == "ftp") return 21;
  return std::nullopt;
}

bool forbidden_host_code_point(unsigned char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '#' || c == '/' || c == ':' || c == '<' ||
         c == '>' || c == '?' || c == '@' || c == '[' || c == '\\' || c == ']' || c == '^' || c == '|';
}
// Domains additionally refuse every C0 control, DEL and '%', which opaque hosts accept.
bool forbidden_domain_code_point(unsigned char c) {
  return forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// ---- IPv4 ------------------------------------------------------------------

// nullopt: failure.
std::optional<std::uint64_t> ipv4_number(std::string_view s) {
  // A "0x" or "0X" prefix means hex and a leading "0" on two or more characters means octal:
  // "0x7f" gives 127, "010" gives 8, "0" is decimal 0. A bare "0x" is left empty and counts as 0.
  if (s.empty()) return std::nullopt;
  int radix = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s.remove_prefix(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    radix = 8;
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  std::uint64_t v = 0;
  for (unsigned char c : s) {
    int d;
    if (radix == 16) {
      if (!is_hex(c)) return std::nullopt;
      d = hex_value(c);
    } else if (radix == 10) {
      if (!is_digit(c)) return std::nullopt;
      d = c - '0';
    } else {
      if (c < '0' || c > '7') return std::nullopt;
      d = c - '0';
    }
    v = v * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
    // Keeps v * radix from wrapping; the saturated value is above 255 and above 2^32, so
    // parse_ipv4 refuses it wherever it appears.
    if (v > 0xFFFFFFFFFFull) v = 0xFFFFFFFFFFull;  // saturate: too big anyway
  }
  return v;
}

// A trailing empty label from a final dot is ignored, so "a.1." counts like "a.1". A host that is
// only "." gives false.
bool ends_in_a_number(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (unsigned char c : last) all_digits = all_digits && is_digit(c);
    if (all_digits) return true;
  }
  // A last label that is not all digits counts only when it parses as one IPv4 number, e.g. "0x1F"
  // does and "1a" does not.
  return ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  auto parts = split(host, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> nums;
  for (auto p : parts) {
    auto n = ipv4_number(p);
    if (!n) return std::nullopt;
    nums.push_back(*n);
  }
  // Every number but the last must fit in one byte.
  for (std::size_t i = 0; i + 1 < nums.size(); ++i)
    if (nums[i] > 255) return std::nullopt;
  std::uint64_t limit = 1;
  // limit is 256^(5 - count): one number may take all 32 bits, four numbers leave the last one
  // byte.
  for (std::size_t i = 0; i < 5 - nums.size(); ++i) limit *= 256;
  if (nums.back() >= limit) return std::nullopt;
  std::uint64_t ipv4 = nums.back();
  for (std::size_t i = 0; i + 1 < nums.size(); ++i) {
    std::uint64_t f = 1;
    for (std::size_t k = 0; k < 3 - i; ++k) f *= 256;
    ipv4 += nums[i] * f;
  }
  std::string out;
  // Dotted decimal, most significant byte first.
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((ipv4 >> (8 * i)) & 255);
    if (i) out += '.';
  }
  return out;
}

// ---- IPv6 ------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  // compress holds the index of the piece that follows "::". A leading ':' is accepted only as the
  // start of "::".
  std::array<std::uint16_t, 8> a{};
  int piece = 0;
  int compress = -1;
  std::size_t p = 0;
  auto at = [&](std::size_t i) -> int { return i < in.size() ? static_cast<unsigned char>(in[i]) : -1; };
  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (at(p) != -1) {
    // A ninth piece fails.
    if (piece == 8) return std::nullopt;
    // A ':' where a piece should begin means a "::"; a second one fails.
    if (at(p) == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    // At most four hex digits. A fifth digit fails below because it is neither ':' nor '.'.
    int value = 0, length = 0;
    while (length < 4 && at(p) != -1 && is_hex(static_cast<unsigned char>(at(p)))) {
      value = value * 16 + hex_value(static_cast<unsigned char>(at(p)));
      ++p;
      ++length;
    }
    // An embedded IPv4 tail: the hex digits just read are re-read as decimal, and at least two
    // pieces must remain for it.
    if (at(p) == '.') {
      if (length == 0) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(p) != -1) {
        int v4 = -1;
        if (numbers_seen > 0) {
          if (at(p) == '.' && numbers_seen < 4) ++p;
          else return std::nullopt;
        }
        if (at(p) == -1 || !is_digit(static_cast<unsigned char>(at(p)))) return std::nullopt;
        while (at(p) != -1 && is_digit(static_cast<unsigned char>(at(p)))) {
          int n = at(p) - '0';
          // A number may not have a leading zero ("01" fails) and must stay at most 255.
          if (v4 == -1) v4 = n;
          else if (v4 == 0) return std::nullopt;
          else v4 = v4 * 10 + n;
          if (v4 > 255) return std::nullopt;
          ++p;
        }
        a[static_cast<std::size_t>(piece)] =
            static_cast<std::uint16_t>(a[static_cast<std::size_t>(piece)] * 0x100 + v4);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (at(p) == ':') {
      ++p;
      if (at(p) == -1) return std::nullopt;
    } else if (at(p) != -1) {
      return std::nullopt;
    }
    a[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
    ++piece;
  }
  // Moves the pieces after the "::" to the end and leaves zeros between. For "1::2" a[1]=2 swaps
  // with a[7], giving 1,0,0,0,0,0,0,2.
  if (compress != -1) {
    int swaps = piece - compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(a[static_cast<std::size_t>(piece)], a[static_cast<std::size_t>(compress + swaps - 1)]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return a;
}

// best_len starts at 1, so a single zero piece is never compressed. The strict '>' keeps the first
// of equal runs: 1,0,0,2,0,0,0,3 gives "[1:0:0:2::3]".
std::string serialize_ipv6(const std::array<std::uint16_t, 8>& a) {
  // The first longest run of two or more zero pieces is compressed.
  int best = -1, best_len = 1;
  for (int i = 0; i < 8;) {
    if (a[static_cast<std::size_t>(i)] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && a[static_cast<std::size_t>(j)] == 0) ++j;
    if (j - i > best_len) {
      best = i;
      best_len = j - i;
    }
    i = j;
  }
  std::string out = "[";
  bool ignore0 = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore0 && a[static_cast<std::size_t>(i)] == 0) continue;
    ignore0 = false;
    if (best == i) {
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    static const char* hx = "0123456789abcdef";
    std::uint16_t v = a[static_cast<std::size_t>(i)];
    // Lower-case hex without leading zeros; the do/while makes a zero piece print "0".
    std::string h;
    do {
      h.insert(h.begin(), hx[v & 15]);
      v = static_cast<std::uint16_t>(v >> 4);
    } while (v);
    out += h;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// ---- hosts -----------------------------------------------------------------

std::optional<std::string> parse_host(std::string_view input, bool not_special) {
  // The brackets must enclose the whole host; the address is re-serialized in its shortest form.
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    auto a = parse_ipv6(input.substr(1, input.size() - 2));
    if (!a) return std::nullopt;
    return serialize_ipv6(*a);
  }
  // For non-special schemes, forbidden code points fail. Controls and non-ASCII bytes are then
  // written as %XX, and an existing '%' is kept.
  if (not_special) {
    // Opaque host.
    for (unsigned char c : input)
      if (forbidden_host_code_point(c)) return std::nullopt;
    std::string out;
    for (unsigned char c : input) {
      if (c <= 0x1F || c >= 0x7F) percent(out, c);
      else out += static_cast<char>(c);
    }
    return out;
  }
  // Decoding comes before the checks below, so "%41" becomes 'a' and an encoded "/" (%2F) still
  // fails.
  std::string domain = percent_decode(input);
  // Domain to ASCII: ASCII labels are lower-cased; labels with other
  // characters are kept as valid UTF-8 (the full UTS #46 mapping is not
  // needed for the addresses this program judges).
  if (!valid_utf8(domain)) return std::nullopt;
  for (char& c : domain) c = lower(c);
  if (domain.empty()) return std::nullopt;
  for (unsigned char c : domain)
    if (forbidden_domain_code_point(c)) return std::nullopt;
  if (ends_in_a_number(domain)) return parse_ipv4(domain);
  return domain;
}

}  // namespace

// ---- encodings ---------------------------------------------------------------

std::string encode_path_segment(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // "a/b c" gives "a%2Fb%20c".
    if (is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~') out += static_cast<char>(c);
    else percent(out, c);
  }
  return out;
}

std::string form_encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // "a b&c" gives "a+b%26c".
    if (is_alpha(c) || is_digit(c) || c == '*' || c == '-' || c == '.' || c == '_') out += static_cast<char>(c);
    else if (c == ' ') out += '+';
    else percent(out, c);
  }
  return out;
}

std::string form_encode_pairs(const std::vector<QueryPair>& pairs) {
  std::string out;
  for (const auto& [k, v] : pairs) {
    // '&' goes before every pair but the first; a pair of empty strings still writes "=".
    if (!out.empty()) out += '&';
    out += form_encode(k);
    out += '=';
    out += form_encode(v);
  }
  return out;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Both digits must exist and be hex, so a truncated "%4" is copied as it is. A decoded byte
    // may be anything, NUL included.
    if (c == '%' && i + 2 < text.size() && is_hex(static_cast<unsigned char>(text[i + 1])) &&
        is_hex(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                               hex_value(static_cast<unsigned char>(text[i + 2])));
      i += 2;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {
// Length of the valid UTF-8 sequence at s[i], or 0 when invalid (then the
// maximal invalid prefix has length `bad`).
std::size_t utf8_seq(std::string_view s, std::size_t i, std::size_t& bad) {
  // bad counts the lead byte and every continuation byte accepted before the failure, so
  // utf8_lossy replaces that whole prefix with one U+FFFD. A lone "\xE2\x82" at the end gives
  // bad=2 and one replacement.
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  bad = 1;
  if (c < 0x80) return 1;
  std::size_t need;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) need = 1;
  else if (c >= 0xE0 && c <= 0xEF) {
    need = 2;
    // The narrowed second-byte ranges refuse overlong forms (E0, F0), surrogates (ED) and code
    // points above U+10FFFF (F4).
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    need = 3;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    // A sequence cut off by the end of input is invalid.
    if (i + k >= s.size()) return 0;
    unsigned char x = b(i + k);
    unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (x < l || x > h) return 0;
    bad = k + 1;
  }
  return need + 1;
}
}  // namespace

bool valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad;
    std::size_t n = utf8_seq(bytes, i, bad);
    if (!n) return false;
    i += n;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t bad;
    std::size_t n = utf8_seq(bytes, i, bad);
    if (n) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      // U+FFFD encoded in UTF-8.
      out += "\xEF\xBF\xBD";
      i += bad;
    }
  }
  return out;
}

std::vector<QueryPair> form_decode(std::string_view query) {
  std::vector<QueryPair> pairs;
  // "a=1&&b" gives ("a","1") and ("b",""); only the first '=' splits.
  for (std::string_view piece : split(query, '&')) {
    if (piece.empty()) continue;
    std::string_view name = piece, value;
    auto eq = piece.find('=');
    if (eq != std::string_view::npos) {
      name = piece.substr(0, eq);
      value = piece.substr(eq + 1);
    }
    // '+' is replaced before percent-decoding, so "%2B" stays a literal '+'.
    auto decode = [](std::string_view t) {
      std::string plus(t);
      for (char& c : plus)
        if (c == '+') c = ' ';
      return utf8_lossy(percent_decode(plus));
    };
    pairs.emplace_back(decode(name), decode(value));
  }
  return pairs;
}

// ---- the URL parser ---------------------------------------------------------

std::optional<Url> parse_url(std::string_view raw) {
  // Strip leading and trailing C0 controls and blanks; drop tabs and newlines.
  while (!raw.empty() && static_cast<unsigned char>(raw.front()) <= 0x20) raw.remove_prefix(1);
  while (!raw.empty() && static_cast<unsigned char>(raw.back()) <= 0x20) raw.remove_suffix(1);
  std::string in;
  in.reserve(raw.size());
  for (char c : raw)
    if (c != '\t' && c != '\n' && c != '\r') in += c;

  Url url;
  // Scheme.
  if (in.empty() || !is_alpha(static_cast<unsigned char>(in[0]))) return std::nullopt;
  // Scheme characters are lower-cased while they are scanned.
  std::size_t p = 0;
  while (p < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[p]);
    if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
      url.scheme += lower(static_cast<char>(c));
      ++p;
    } else {
      break;
    }
  }
  if (p >= in.size() || in[p] != ':') return std::nullopt;  // no scheme and no base
  ++p;
  url.special = special_scheme(url.scheme);
  std::string_view rest = std::string_view(in).substr(p);

  // A backslash counts as a slash only for special schemes.
  auto is_slash = [&](char c) { return c == '/' || (url.special && c == '\\'); };

  // Splits off the fragment and the query of what follows the authority.
  auto take_tail = [&](std::string_view t) {
    // The fragment is split first, so a '?' inside it stays in the fragment. The path is kept as
    // written.
    auto hash = t.find('#');
    if (hash != std::string_view::npos) {
      url.fragment = std::string(t.substr(hash + 1));
      t = t.substr(0, hash);
    }
    auto q = t.find('?');
    if (q != std::string_view::npos) {
      url.query = std::string(t.substr(q + 1));
      t = t.substr(0, q);
    }
    url.path = std::string(t);
  };

  bool has_authority = false;
  if (url.scheme == "file") {
    if (rest.size() >= 2 && is_slash(rest[0]) && is_slash(rest[1])) {
      rest.remove_prefix(2);
      std::size_t end = 0;
      while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
      std::string_view host = rest.substr(0, end);
      rest.remove_prefix(end);
      if (host.empty()) {
        url.host = std::string();
      } else {
        auto h = parse_host(host, false);
        if (!h) return std::nullopt;
        url.host = *h == "localhost" ? std::string() : *h;
      }
    } else {
      url.host = std::string();
    }
    take_tail(rest);
    return url;
  }
  if (url.special) {
    while (!rest.empty() && is_slash(rest.front())) rest.remove_prefix(1);
    has_authority = true;
  } else if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/') {
    rest.remove_prefix(2);
    has_authority = true;
  } else if (!rest.empty() && rest[0] == '/') {
    take_tail(rest);
    return url;
  } else {
    // E.g. "mailto:a@b": everything up to '?' or '#' is the opaque path.
    url.opaque_path = true;
    take_tail(rest);
    return url;
  }

  if (has_authority) {
    std::size_t end = 0;
    while (end < rest.size() && !is_slash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    std::string_view authority = rest.substr(0, end);
    rest.remove_prefix(end);
    // The last '@' ends the credentials, so "a@b@h" has user "a@b" and host "h". Credentials are
    // stored as written, without decoding.
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      std::string_view cred = authority.substr(0, at);
      authority = authority.substr(at + 1);
      auto colon = cred.find(':');
      url.username = std::string(cred.substr(0, colon));
      if (colon != std::string_view::npos) url.password = std::string(cred.substr(colon + 1));
      if (authority.empty()) return std::nullopt;
    }
    // Host and port: a ":" outside brackets starts the port.
    std::size_t colon = std::string_view::npos;
    // A ':' inside brackets belongs to an IPv6 host, so "[::1]:8080" splits at the ':' after ']'.
    bool in_brackets = false;
    for (std::size_t i = 0; i < authority.size(); ++i) {
      if (authority[i] == '[') in_brackets = true;
      else if (authority[i] == ']') in_brackets = false;
      else if (authority[i] == ':' && !in_brackets) {
        colon = i;
        break;
      }
    }
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos && host.empty()) return std::nullopt;
    if (url.special && host.empty()) return std::nullopt;
    if (host.empty()) {
      url.host = std::string();
    } else {
      auto h = parse_host(host, !url.special);
      if (!h) return std::nullopt;
      url.host = std::move(*h);
    }
    if (colon != std::string_view::npos) {
      std::string_view port = authority.substr(colon + 1);
      if (!port.empty()) {
        // Decimal only and at most 65535; an empty port after ':' is ignored.
        std::uint32_t v = 0;
        for (unsigned char c : port) {
          if (!is_digit(c)) return std::nullopt;
          v = v * 10 + (c - '0');
          if (v > 65535) return std::nullopt;
        }
        if (default_port(url.scheme) != std::optional<std::uint16_t>(static_cast<std::uint16_t>(v)))
          url.port = static_cast<std::uint16_t>(v);
      }
    }
  }
  take_tail(rest);
  return url;
}

bool is_loopback_host(std::string_view host) {
  if (host == "localhost" || host == "[::1]") return true;
  auto parts = split(host, '.');
  if (parts.size() != 4 || parts[0] != "127") return false;
  for (auto part : parts) {
    if (part.empty() || part.size() > 3) return false;
    for (unsigned char c : part)
      if (!is_digit(c)) return false;
  }
  return true;
}

bool is_secure_or_loopback(const Url& url) {
  // An absent or empty host, as in most file URLs, is refused. wss, ws and other schemes are never
  // accepted.
  if (!url.host || url.host->empty()) return false;
  if (url.scheme == "https") return true;
  return url.scheme == "http" && is_loopback_host(*url.host);
}

}  // namespace kz::net
