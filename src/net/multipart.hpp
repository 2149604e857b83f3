#pragma once
// A multipart/form-data document built byte for byte in one buffer.
//
//   --B CRLF  Content-Disposition: form-data; name="n" CRLF  CRLF  value CRLF
//   --B CRLF  Content-Disposition: form-data; name="n"; filename="f" CRLF
//             Content-Type: t CRLF  CRLF  bytes CRLF
//   --B-- CRLF
//
// A '"', CR or LF in a name or file name is written as %22, %0D, %0A (as
// browsers encode form file names), so no name can end its header early. A
// content type holding a control byte is refused. The boundary is checked
// against every part at the end and lengthened until it occurs in none, so
// no content can split the document.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace kz::net {

struct Multipart {
  std::string boundary;  // as finally used
  std::string body;
  // "multipart/form-data; boundary=" and the boundary.
  std::string content_type() const;
};

inline constexpr std::string_view kBadMediaTypeText = "An attachment's media type holds a control character.";

// Writes the parts in order straight into the document, so a file's bytes
// can be produced in place (a decoder appending to content()) and are held once.
class MultipartWriter {
 public:
  explicit MultipartWriter(std::string boundary, std::size_t size_hint = 0);

  void text_part(std::string_view name, std::string_view value);
  // Starts a file part; its bytes are what is appended to content() until the
  // next part or finish(). Fails with kBadMediaTypeText, writing nothing.
  Result<Unit, std::string> file_part(std::string_view name, std::string_view file_name, std::string_view content_type);
  // The document itself: append the current part's bytes to it, nothing else.
  std::string& content() { return body_; }

  Multipart finish() &&;

 private:
  struct Part {
    std::string name;
    std::optional<std::string> file_name;
    std::string content_type;
    std::size_t begin = 0, end = 0;  // the content within body_
  };
  void close_part();
  bool occurs(std::string_view boundary) const;
  static void write_head(std::string& out, std::string_view boundary, const Part& p);

  std::string boundary_;
  std::string body_;
  std::vector<Part> parts_;
  bool open_ = false;
};

struct FormPart {
  std::string_view name;
  std::string_view content;
  // Set for a file part; a text part has neither.
  std::optional<std::string_view> file_name;
  std::optional<std::string_view> content_type;
};

// The whole document from parts held elsewhere.
Result<Multipart, std::string> build_multipart(std::string boundary, std::span<const FormPart> parts);

// The boundary candidate after `base` has been found in a part: base + "-" + n.
std::string lengthen_boundary(std::string_view base, unsigned n);

}  // namespace kz::net
