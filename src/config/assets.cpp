/*
 * Serves the embedded front end from a table of Brotli-compressed files. resolve_request maps a
 * request path to an entry, and decompress restores that entry's bytes. content_type names a MIME
 * type from the path's extension, or else from the first bytes. find binary-searches, so the
 * table's entries must be sorted by path, each path stored with a leading slash.
 */
#include "config/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

namespace kz::config {

namespace {
std::string with_slash(std::string_view p) {
  std::string s;
  // "app.js" and "/app.js" give the same key, and an empty path gives "/".
  if (p.empty() || p.front() != '/') s += '/';
  s += p;
  return s;
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only s is lowered, so suffix must already be lowercase. "INDEX.HTML" matches ".html", but no s
// matches ".HTML".
bool ends_with_ci(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  auto tail = s.substr(s.size() - suffix.size());
  return std::equal(tail.begin(), tail.end(), suffix.begin(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? a - 'A' + 'a' : a) == b; });
}
}  // namespace

const AssetEntry* AssetTable::find(std::string_view path) const {
  std::string key = with_slash(path);
  // lower_bound gives a correct answer only while entries_ is sorted ascending by path.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                             [](const AssetEntry& e, const std::string& k) { return e.path < k; });
  if (it != entries_.end() && it->path == key) return &*it;
  return nullptr;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* e = find(path);
  if (!e) return std::nullopt;
  return decompress(*e);
}

std::optional<std::string> decompress(const AssetEntry& entry) {
  // The buffer is sized from the stored original size. A decoded length that differs from it, or a
  // failed decode, gives nullopt.
  std::string out(entry.original_size, '\0');
  std::size_t decoded = out.size();
  // A zero-length buffer still needs a valid pointer for the decoder.
  unsigned char dummy = 0;
  auto* dst = out.empty() ? &dummy : reinterpret_cast<std::uint8_t*>(out.data());
  if (BrotliDecoderDecompress(entry.stored_size, entry.data, &decoded, dst) != BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != entry.original_size)
    return std::nullopt;
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // "%2F" becomes '/'. An invalid pair such as "%zz", or a '%' with fewer than two characters
    // after it, is copied as is.
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex(s[i + 1]), lo = hex(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += s[i];
  }
  return out;
}

const AssetEntry* resolve_request(const AssetTable& table, std::string_view request_path) {
  std::string_view p = request_path;
  // For "/docs/", the slash is dropped, then "/docs", "/docs.html" and "/docs/index.html" are
  // tried. Any path that still matches nothing gets index.html.
  if (!p.empty() && p.back() == '/') p.remove_suffix(1);
  std::string path = percent_decode(p);
  // Both "" and "/" end up here.
  if (path.empty()) path = "index.html";
  if (const AssetEntry* e = table.find(path)) return e;
  if (const AssetEntry* e = table.find(path + ".html")) return e;
  if (const AssetEntry* e = table.find(path + "/index.html")) return e;
  return table.find("index.html");
}

std::string_view content_type(std::string_view path, std::string_view bytes) {
  static constexpr std::pair<std::string_view, std::string_view> kByExtension[] = {
      {".html", "text/html"},        {".htm", "text/html"},         {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},          {".png", "image/png"},
      {".svg", "image/svg+xml"},     {".json", "application/json"}, {".map", "application/json"},
      {".ico", "image/x-icon"},      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},         {".webp", "image/webp"},       {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},          {".otf", "font/otf"},
      {".wasm", "application/wasm"}, {".txt", "text/plain"},        {".webmanifest", "application/manifest+json"},
  };
  for (const auto& [ext, type] : kByExtension)
    if (ends_with_ci(path, ext)) return type;
  // No known extension: look at the bytes.
  if (bytes.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  // Only the first 256 bytes are inspected, after leading whitespace is skipped.
  std::string_view head = bytes.substr(0, std::min<std::size_t>(bytes.size(), 256));
  auto lower_starts = [&](std::string_view prefix) {
    std::size_t i = 0;
    while (i < head.size() && (head[i] == ' ' || head[i] == '\n' || head[i] == '\r' || head[i] == '\t')) ++i;
    // The length test keeps a head shorter than the prefix from matching on a cut-off part of it.
    return ends_with_ci(head.substr(i, std::min(prefix.size(), head.size() - i)), prefix) &&
           head.size() - i >= prefix.size();
  };
  if (lower_starts("<!doctype html") || lower_starts("<html")) return "text/html";
  // "<?xml" counts as SVG only when "<svg" appears within those 256 bytes.
  if (lower_starts("<svg") || (lower_starts("<?xml") && head.find("<svg") != std::string_view::npos))
    return "image/svg+xml";
  return "application/octet-stream";
}

}  // namespace kz::config
