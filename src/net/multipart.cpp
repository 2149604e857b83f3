/*
 * Builds multipart/form-data bodies. MultipartWriter appends each part's head and content to one
 * buffer and records where each part's content begins and ends. A part stays open until the next
 * part or finish closes it, so a file's content can be appended between calls. finish checks
 * whether the boundary occurs in any name, file name, media type or content; if it does, it
 * rewrites every part around a lengthened boundary before the closing delimiter. build_multipart
 * estimates the size and drives the writer from a list of form parts.
 */
#include "net/multipart.hpp"

namespace kz::net {

namespace {

constexpr std::string_view kCrlf = "\r\n";

// Used to refuse a media type that could break its header line or add another one.
bool has_control_byte(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// The quote, CR and LF are percent-encoded so a name can neither end the quoted string nor start a
// new header line: a"b becomes "a%22b".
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

bool contains(std::string_view hay, std::string_view needle) { return hay.find(needle) != std::string_view::npos; }

}  // namespace

std::string Multipart::content_type() const { return "multipart/form-data; boundary=" + boundary; }

// Base "xyz" with n=2 gives "xyz-2".
std::string lengthen_boundary(std::string_view base, unsigned n) {
  std::string b(base);
  b += '-';
  b += std::to_string(n);
  return b;
}

MultipartWriter::MultipartWriter(std::string boundary, std::size_t size_hint) : boundary_(std::move(boundary)) {
  if (size_hint) body_.reserve(size_hint);
}

// Only a file part gets a filename and a Content-Type line; the blank line then separates the head
// from the content.
void MultipartWriter::write_head(std::string& out, std::string_view boundary, const Part& p) {
  out += "--";
  out += boundary;
  out += kCrlf;
  out += "Content-Disposition: form-data; name=";
  append_quoted_name(out, p.name);
  if (p.file_name) {
    out += "; filename=";
    append_quoted_name(out, *p.file_name);
    out += kCrlf;
    out += "Content-Type: ";
    out += p.content_type;
  }
  out += kCrlf;
  out += kCrlf;
}

// The end offset is taken before the CRLF that closes the part, so the recorded content span never
// includes it; with no open part nothing happens.
void MultipartWriter::close_part() {
  if (!open_) return;
  parts_.back().end = body_.size();
  body_ += kCrlf;
  open_ = false;
}

void MultipartWriter::text_part(std::string_view name, std::string_view value) {
  close_part();
  Part& p = parts_.emplace_back(Part{std::string(name), std::nullopt, {}, 0, 0});
  write_head(body_, boundary_, p);
  p.begin = body_.size();
  body_ += value;
  open_ = true;
}

Result<Unit, std::string> MultipartWriter::file_part(std::string_view name, std::string_view file_name,
                                                     std::string_view content_type) {
  // Checked before close_part, so a refused part leaves the writer as it was.
  if (has_control_byte(content_type)) return err(std::string(kBadMediaTypeText));
  close_part();
  Part& p = parts_.emplace_back(Part{std::string(name), std::string(file_name), std::string(content_type), 0, 0});
  write_head(body_, boundary_, p);
  p.begin = body_.size();
  // The content starts empty; build_multipart appends it through content() before the next part.
  open_ = true;
  return Unit{};
}

// Each part's fields and content span are searched separately, because the heads in the buffer
// already hold the current boundary.
bool MultipartWriter::occurs(std::string_view boundary) const {
  std::string_view body(body_);
  for (const Part& p : parts_) {
    if (contains(p.name, boundary) || contains(p.content_type, boundary)) return true;
    if (p.file_name && contains(*p.file_name, boundary)) return true;
    if (contains(body.substr(p.begin, p.end - p.begin), boundary)) return true;
  }
  return false;
}

Multipart MultipartWriter::finish() && {
  close_part();
  Multipart m;
  if (occurs(boundary_)) {
    // Rare: write the document again around a boundary that no part holds.
    unsigned n = 1;
    std::string b;
    // Tries base-1, base-2 and so on until no part holds the candidate.
    do b = lengthen_boundary(boundary_, n++);
    while (occurs(b));
    std::string again;
    // Each of the parts+1 delimiter lines grows by the added length.
    again.reserve(body_.size() + (parts_.size() + 1) * (b.size() - boundary_.size()));
    for (const Part& p : parts_) {
      write_head(again, b, p);
      again.append(body_, p.begin, p.end - p.begin);
      again += kCrlf;
    }
    // The swap releases the old buffer's memory before the rewritten body takes its place.
    std::string().swap(body_);
    body_ = std::move(again);
    boundary_ = std::move(b);
  }
  body_ += "--";
  body_ += boundary_;
  body_ += "--";
  body_ += kCrlf;
  m.boundary = std::move(boundary_);
  m.body = std::move(body_);
  return m;
}

Result<Multipart, std::string> build_multipart(std::string boundary, std::span<const FormPart> parts) {
  // Six extra bytes for the closing delimiter: "--", the boundary, "--", CRLF; names and file
  // names count three times over for worst-case percent-encoding.
  std::size_t size = boundary.size() + 6;
  for (const FormPart& p : parts) {
    size += boundary.size() + 64 + p.name.size() * 3 + p.content.size();
    if (p.file_name) size += 32 + p.file_name->size() * 3 + (p.content_type ? p.content_type->size() : 0);
  }
  MultipartWriter w(std::move(boundary), size);
  for (const FormPart& p : parts) {
    if (p.file_name) {
      auto started = w.file_part(p.name, *p.file_name, p.content_type.value_or(std::string_view{}));
      // A refused media type stops the build with the writer's message.
      if (!started) return err(std::move(started).error());
      w.content() += p.content;
    } else {
      w.text_part(p.name, p.content);
    }
  }
  return std::move(w).finish();
}

}  // namespace kz::net
