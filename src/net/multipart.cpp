#include "net/multipart.hpp"

namespace kz::net {

namespace {

constexpr std::string_view kCrlf = "\r\n";

bool has_control_byte(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

void append_quoted_name(std::string& out, std::string_view s) {
  out += '"';
  for (char c : s) {
    switch (c) {
      case '"': out += "%22"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  out += '"';
}

bool occurs_in(std::string_view boundary, std::span<const FormPart> parts) {
  for (const FormPart& p : parts) {
    if (p.name.find(boundary) != std::string_view::npos) return true;
    if (p.content.find(boundary) != std::string_view::npos) return true;
    if (p.file_name && p.file_name->find(boundary) != std::string_view::npos) return true;
    if (p.content_type && p.content_type->find(boundary) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace

std::string Multipart::content_type() const { return "multipart/form-data; boundary=" + boundary; }

std::string lengthen_boundary(std::string_view base, unsigned n) {
  std::string b(base);
  b += '-';
  b += std::to_string(n);
  return b;
}

Result<Multipart, std::string> build_multipart(std::string boundary, std::span<const FormPart> parts) {
  for (const FormPart& p : parts) {
    if (p.content_type && has_control_byte(*p.content_type)) return err(std::string(kBadMediaTypeText));
  }
  if (occurs_in(boundary, parts)) {
    const std::string base = boundary;
    unsigned n = 1;
    do boundary = lengthen_boundary(base, n++);
    while (occurs_in(boundary, parts));
  }

  // The exact size first, so the buffer is allocated once.
  std::size_t size = boundary.size() + 6;
  for (const FormPart& p : parts) {
    size += boundary.size() + 4 + 44 + p.name.size() * 3 + p.content.size() + 4;
    if (p.file_name) size += 13 + p.file_name->size() * 3;
    if (p.content_type) size += 16 + p.content_type->size();
  }
  Multipart m;
  std::string& out = m.body;
  out.reserve(size);
  for (const FormPart& p : parts) {
    out += "--";
    out += boundary;
    out += kCrlf;
    out += "Content-Disposition: form-data; name=";
    append_quoted_name(out, p.name);
    if (p.file_name) {
      out += "; filename=";
      append_quoted_name(out, *p.file_name);
    }
    out += kCrlf;
    if (p.content_type) {
      out += "Content-Type: ";
      out += *p.content_type;
      out += kCrlf;
    }
    out += kCrlf;
    out += p.content;
    out += kCrlf;
  }
  out += "--";
  out += boundary;
  out += "--";
  out += kCrlf;
  m.boundary = std::move(boundary);
  return m;
}

}  // namespace kz::net
