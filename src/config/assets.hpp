#pragma once
// The embedded front end: every file of the front-end build, Brotli-compressed
// into the executable at build time, and the rules by which a request path
// finds its file.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kz::config {

struct AssetEntry {
  std::string_view path;      // absolute, begins with "/"
  const unsigned char* data;  // one Brotli stream
  std::size_t stored_size;
  std::size_t original_size;
};

// Read-only view over entries sorted by path.
class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  std::span<const AssetEntry> entries() const { return entries_; }
  // Exact lookup; a path without its leading "/" is taken as if it had one.
  const AssetEntry* find(std::string_view path) const;
  // The decompressed bytes of a path, or nothing when the table lacks it.
  std::optional<std::string> get(std::string_view path) const;

 private:
  std::span<const AssetEntry> entries_;
};

// Decompresses one entry into a new buffer; nothing when the stream is damaged.
std::optional<std::string> decompress(const AssetEntry& entry);

// Percent-decodes a path; an escape that is not two hex digits stays as it is.
std::string percent_decode(std::string_view s);

// Serving: drop one trailing "/", percent-decode, the empty path stands for
// index.html; then the path, the path + ".html", the path + "/index.html" and
// last "index.html" itself. nullptr only when the table has no start page.
const AssetEntry* resolve_request(const AssetTable& table, std::string_view request_path);

// The content type of a served file, from its name and, without a known
// extension, from its first bytes.
std::string_view content_type(std::string_view path, std::string_view bytes);

// The table compiled from the front-end build (generated source).
AssetTable embedded_assets();

}  // namespace kz::config
