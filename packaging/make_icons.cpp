// Draws the application icon (three arrows, yellow, blue and green, rising
// from an envelope on a blue rounded square with transparent corners) and
// writes the package's icon files: PNGs, a Windows .ico and a macOS .icns
// whose images are PNG-compressed.
//
//   make_icons OUTPUT_DIR
//   make_icons --window-icon OUTPUT.cpp   the 32 px image as RGBA bytes in C++

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Rgba {
  float r, g, b, a;
};

constexpr Rgba kClear{0, 0, 0, 0};
constexpr Rgba kTile{0.145f, 0.388f, 0.922f, 1};   // blue square
constexpr Rgba kPaper{0.973f, 0.980f, 0.988f, 1};  // envelope
constexpr Rgba kFold{0.62f, 0.69f, 0.79f, 1};      // envelope's flap lines
constexpr Rgba kYellow{0.980f, 0.800f, 0.082f, 1};
constexpr Rgba kSky{0.490f, 0.827f, 0.988f, 1};
constexpr Rgba kGreen{0.133f, 0.773f, 0.369f, 1};
constexpr Rgba kOutline{0.09f, 0.25f, 0.62f, 1};

// Clamps the point into the rectangle shrunk by r on every side and tests its distance to that
// clamped point, so only the corners are rounded; std::clamp needs r at most half the width and
// height. With r = 0.2, the corner point (0.03, 0.03) clamps to (0.23, 0.23), at a squared
// distance of 0.08 > 0.04, so it falls outside.
bool in_round_rect(float x, float y, float x0, float y0, float x1, float y1, float r) {
  if (x < x0 || x > x1 || y < y0 || y > y1) return false;
  float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
  return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// Projects the point onto the line through a and b, then clamps t to 0..1 so that points past
// either end measure to that end point; a and b must differ or the division is by zero.
float dist_to_segment(float x, float y, float ax, float ay, float bx, float by) {
  float dx = bx - ax, dy = by - ay;
  float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
  float px = ax + t * dx - x, py = ay + t * dy - y;
  return std::sqrt(px * px + py * py);
}

// An upward arrow: a shaft from `bottom` to the head, the head's tip at `top`.
bool in_arrow(float x, float y, float cx, float top, float bottom, float grow) {
  // grow widens the shaft and the head by the same amount, and moves the tip up by it, so a grown
  // arrow minus the plain one leaves an outline band. The shaft's bottom end is not grown.
  const float head_h = 0.13f + grow, head_w = 0.095f + grow, shaft_w = 0.032f + grow;
  const float head_base = top + head_h;
  if (y >= head_base && y <= bottom && std::fabs(x - cx) <= shaft_w) return true;
  if (y < top - grow || y > head_base) return false;
  // The head is a triangle whose half-width rises linearly from 0 at the tip to head_w at
  // head_base. With grow 0 and top 0.12, head_base is 0.25, and at y = 0.185 the half-width is
  // 0.095 × 0.065 / 0.13 = 0.0475.
  float half = head_w * (y - (top - grow)) / (head_h + grow);
  return std::fabs(x - cx) <= half;
}

Rgba sample(float x, float y) {
  // The tile spans 0.03 to 0.97, so the margin and the rounded corners stay transparent.
  if (!in_round_rect(x, y, 0.03f, 0.03f, 0.97f, 0.97f, 0.2f)) return kClear;
  // Envelope body; the arrows come out from behind its top edge.
  const float ex0 = 0.18f, ex1 = 0.82f, ey0 = 0.55f, ey1 = 0.86f;
  bool envelope = in_round_rect(x, y, ex0, ey0, ex1, ey1, 0.035f);
  // The envelope is tested before the arrows, so it hides the shafts, which run down to 0.6, below
  // its top edge at 0.55.
  if (envelope) {
    // The flap is two lines from near the top corners meeting at (0.5, 0.73), drawn wherever a
    // sample lies within 0.018 of either line.
    float fold = std::min(dist_to_segment(x, y, ex0 + 0.02f, ey0 + 0.02f, 0.5f, 0.73f),
                          dist_to_segment(x, y, ex1 - 0.02f, ey0 + 0.02f, 0.5f, 0.73f));
    return fold < 0.018f ? kFold : kPaper;
  }
  struct Arrow {
    float cx, top;
    Rgba color;
  } arrows[] = {{0.31f, 0.27f, kYellow}, {0.5f, 0.12f, kSky}, {0.69f, 0.27f, kGreen}};
  // Per arrow, the plain shape is tested before the grown one, and the first match in array order
  // wins.
  for (const auto& a : arrows) {
    if (in_arrow(x, y, a.cx, a.top, 0.6f, 0.0f)) return a.color;
    if (in_arrow(x, y, a.cx, a.top, 0.6f, 0.016f)) return kOutline;
  }
  return kTile;
}

// Premultiplied box filter over n×n samples per pixel.
std::vector<std::uint8_t> render(int size) {
  // Sixteen samples per pixel, taken at the sub-pixel centres (si + 0.5) / n. Coordinates are
  // scaled to 0..1, so one drawing serves every size.
  const int n = 4;
  std::vector<std::uint8_t> px(static_cast<std::size_t>(size) * size * 4);
  for (int j = 0; j < size; ++j)
    for (int i = 0; i < size; ++i) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sj = 0; sj < n; ++sj)
        for (int si = 0; si < n; ++si) {
          Rgba c = sample((i + (si + 0.5f) / n) / size, (j + (sj + 0.5f) / n) / size);
          // Colour is weighted by alpha, so clear samples add nothing to r, g and b.
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      auto* p = &px[(static_cast<std::size_t>(j) * size + i) * 4];
      auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
      // Dividing by the summed alpha gives straight-alpha bytes again; a fully clear pixel becomes
      // transparent black. Alpha is the coverage: 6 opaque samples of 16 give 6 / 16 × 255 ≈ 96.
      p[0] = a > 0 ? byte(r / a) : 0;
      p[1] = a > 0 ? byte(g / a) : 0;
      p[2] = a > 0 ? byte(b / a) : 0;
      p[3] = byte(a / (n * n));
    }
  return px;
}

// Big-endian, as PNG and icns lengths need; put_le writes the low `bytes` bytes little-endian for
// ICO.
void put32(std::string& s, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}
void put_le(std::string& s, std::uint32_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
}

// The length counts only the data, while the CRC covers the type and the data together.
void chunk(std::string& png, const char* type, const std::string& data) {
  put32(png, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  png += body;
  put32(png, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

std::string png_of(int size) {
  auto px = render(size);
  std::string raw;
  for (int j = 0; j < size; ++j) {
    // Each scanline starts with its filter-type byte.
    raw += '\0';  // no filter
    raw.append(reinterpret_cast<const char*>(&px[static_cast<std::size_t>(j) * size * 4]),
               static_cast<std::size_t>(size) * 4);
  }
  // compressBound gives the worst-case size; compress2 sets len to the real size, which the resize
  // below keeps.
  uLongf len = compressBound(static_cast<uLong>(raw.size()));
  std::string z(len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 9) != Z_OK)
    throw std::runtime_error("compression failed");
  z.resize(len);
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, static_cast<std::uint32_t>(size));
  put32(ihdr, static_cast<std::uint32_t>(size));
  ihdr += "\x08\x06";            // 8 bits, RGBA
  ihdr += std::string(3, '\0');  // deflate, adaptive filters, no interlace
  chunk(png, "IHDR", ihdr);
  chunk(png, "IDAT", z);
  chunk(png, "IEND", "");
  return png;
}

// A Windows icon whose images are PNGs, in the given order.
std::string ico_of(const std::vector<int>& sizes) {
  std::vector<std::string> images;
  for (int s : sizes) images.push_back(png_of(s));
  std::string ico;
  put_le(ico, 0, 2);
  put_le(ico, 1, 2);
  put_le(ico, static_cast<std::uint32_t>(sizes.size()), 2);
  // A 6-byte header plus one 16-byte directory entry per image, with the images following in the
  // same order; for six sizes the first image starts at 102.
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(sizes.size());
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    // The width and height bytes hold 0 for 256 pixels and above, which ICO reads as 256.
    ico += static_cast<char>(sizes[k] >= 256 ? 0 : sizes[k]);
    ico += static_cast<char>(sizes[k] >= 256 ? 0 : sizes[k]);
    ico += '\0';  // no palette
    ico += '\0';
    put_le(ico, 1, 2);   // planes
    put_le(ico, 32, 2);  // bits per pixel
    put_le(ico, static_cast<std::uint32_t>(images[k].size()), 4);
    put_le(ico, offset, 4);
    offset += static_cast<std::uint32_t>(images[k].size());
  }
  for (const auto& img : images) ico += img;
  return ico;
}

// A macOS icon with PNG images: 16, 32, 128, 256 and 512 pixels.
std::string icns_of() {
  const std::pair<const char*, int> entries[] = {
      {"icp4", 16}, {"icp5", 32}, {"ic07", 128}, {"ic08", 256}, {"ic09", 512}};
  std::string body;
  for (const auto& [type, size] : entries) {
    std::string img = png_of(size);
    body += type;
    // Each entry's length counts its own 8-byte type and length header.
    put32(body, static_cast<std::uint32_t>(img.size() + 8));
    body += img;
  }
  std::string icns = "icns";
  // The file length likewise counts the 8-byte "icns" header.
  put32(icns, static_cast<std::uint32_t>(body.size() + 8));
  return icns + body;
}

void write(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out << bytes;
  // A file that failed to open also leaves the stream failed, so both cases throw here.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

// The window's icon: the first image of icon.ico, decoded.
std::string window_icon_source() {
  // This is the same render as png_of(32), so the bytes equal that PNG's pixels: 32 × 32 × 4 =
  // 4096 values, written 24 to a line.
  auto px = render(32);
  std::string s =
      "// Drawn by make_icons: the 32 x 32 window icon, RGBA, rows top to bottom.\n"
      "#include \"config/window_icon.hpp\"\n\nnamespace kz::config {\n\n"
      "const std::uint8_t kWindowIcon[kWindowIconBytes] = {";
  for (std::size_t k = 0; k < px.size(); ++k) s += (k % 24 == 0 ? "\n    " : " ") + std::to_string(px[k]) + ",";
  s += "\n};\n\n}  // namespace kz::config\n";
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  // The window-icon mode is checked before the usage check; errors exit with 1 and bad usage with
  // 2.
  if (argc == 3 && std::string(argv[1]) == "--window-icon") {
    try {
      write(argv[2], window_icon_source());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "make_icons: %s\n", e.what());
      return 1;
    }
    return 0;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIR | --window-icon OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  try {
    std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    write(out / "32x32.png", png_of(32));
    write(out / "128x128.png", png_of(128));
    write(out / "128x128@2x.png", png_of(256));
    // 32 comes first, so the first ICO image matches the window icon.
    write(out / "icon.ico", ico_of({32, 16, 24, 48, 64, 256}));
    write(out / "icon.icns", icns_of());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "make_icons: %s\n", e.what());
    return 1;
  }
  return 0;
}
