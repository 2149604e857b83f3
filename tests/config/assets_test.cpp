// Lookup, fallback and content types of the embedded front end, over a table
// built by kz_embed_assets from tests/config/fixture_site.
#include "config/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace kz::config {
// Defined in the table generated from the fixture site and linked into the test.
AssetTable fixture_assets();

namespace {

// Reads a fixture file in binary so the bytes compare exactly. A missing file yields an empty
// string.
std::string file_bytes(const std::string& rel) {
  std::ifstream in(std::filesystem::path(KZ_FIXTURE_DIR) / rel, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture holds 8 files. Each entry's path drops its leading "/" to name the file on disk, and
// the decompressed size must equal original_size.
TEST(AssetTable, EveryFileDecompressesToItsBytes) {
  AssetTable t = fixture_assets();
  ASSERT_EQ(t.entries().size(), 8u);
  for (const AssetEntry& e : t.entries()) {
    auto bytes = decompress(e);
    ASSERT_TRUE(bytes) << e.path;
    EXPECT_EQ(*bytes, file_bytes(std::string(e.path.substr(1)))) << e.path;
    EXPECT_EQ(bytes->size(), e.original_size);
  }
  EXPECT_EQ(*t.get("/index.html"), file_bytes("index.html"));
  EXPECT_EQ(*t.get("index.html"), file_bytes("index.html"));  // the leading "/" is implied
  EXPECT_FALSE(t.get("/missing.js"));
}

// The copy `cut` holds the truncated stream, so it must outlive `half`. Both a truncated stream
// and an original_size one byte too large make decompress give nothing.
TEST(AssetTable, DamagedStreamGivesNothing) {
  const AssetEntry& logo = *fixture_assets().find("/assets/logo");
  std::string cut(reinterpret_cast<const char*>(logo.data), logo.stored_size / 2);
  AssetEntry half{logo.path, reinterpret_cast<const unsigned char*>(cut.data()), cut.size(), logo.original_size};
  EXPECT_FALSE(decompress(half));
  AssetEntry lying{logo.path, logo.data, logo.stored_size, logo.original_size + 1};
  EXPECT_FALSE(decompress(lying));
}

// Resolution order in the cases: exact path, then one trailing "/" dropped, then + ".html", then +
// "/index.html", after percent-decoding. Anything that still does not match gets the start page.
TEST(AssetServing, RequestPathsFindTheirFile) {
  AssetTable t = fixture_assets();
  struct Case {
    const char* request;
    const char* served;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/app.js", "/assets/app.js"},
      {"/assets/app.js/", "/assets/app.js"},  // one trailing "/" dropped
      {"/about", "/about.html"},              // + ".html"
      {"/about/", "/about.html"},
      {"/docs", "/docs/index.html"},  // + "/index.html"
      {"/docs/", "/docs/index.html"},
      {"/menu%20caf%C3%A9.txt", "/menu café.txt"},  // percent-decoded
      {"/assets%2Fapp.js", "/assets/app.js"},
      {"/missing.png", "/index.html"},  // anything else: the start page
      {"/assets/", "/index.html"},
      {"/assets/app.js//", "/index.html"},  // only one "/" is dropped
      {"/%zz", "/index.html"},              // a broken escape stays as it is
      {"/ASSETS/APP.JS", "/index.html"},    // exact, case and all
  };
  for (const auto& c : cases) {
    const AssetEntry* e = resolve_request(t, c.request);
    ASSERT_NE(e, nullptr) << c.request;
    EXPECT_EQ(e->path, c.served) << c.request;
  }
  // With no files, not even the start page can be served.
  EXPECT_EQ(resolve_request(AssetTable{}, "/"), nullptr);
}

TEST(AssetServing, PercentDecoding) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"a%20b", "a b"}, {"%41%62", "Ab"}, {"%", "%"},    {"%4", "%4"},
               {"%g1", "%g1"},   {"100%", "100%"}, {"%2B+", "++"}};
  // Escapes that are incomplete or not hex stay as written, and "+" is not turned into a space.
  for (const auto& c : cases) EXPECT_EQ(percent_decode(c.in), c.out) << c.in;
}

// The extension decides first, case-insensitively. Names without a known extension are sniffed
// from the bytes, skipping leading blanks, and a single "<" is too short to recognise.
TEST(AssetServing, ContentTypeFromNameThenBytes) {
  struct Case {
    const char* path;
    std::string bytes;
    const char* type;
  } cases[] = {
      {"/index.html", "", "text/html"},
      {"/assets/index-Bj3Yp_mJ.js", "", "text/javascript"},
      {"/assets/index-C7QYQO0O.css", "", "text/css"},
      {"/assets/logo-cYCcyU4j.png", "", "image/png"},
      {"/favicon.svg", "", "image/svg+xml"},
      {"/LOGO.PNG", "", "image/png"},
      {"/assets/logo", file_bytes("assets/logo"), "image/png"},
      {"/page", "  <!DOCTYPE html><html></html>", "text/html"},
      {"/icon", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
      {"/icon", "<?xml version=\"1.0\"?>\n<svg/>", "image/svg+xml"},
      {"/blob", "\x01\x02", "application/octet-stream"},
      {"/short", "<", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type(c.path, c.bytes), c.type) << c.path;
}

}  // namespace
}  // namespace kz::config
