#pragma once
// A multipart/form-data document built byte for byte in one buffer.
//
//   --B CRLF  Content-Disposition: form-data; name="n" CRLF  CRLF  value CRLF
//   --B CRLF  Content-Disposition: form-data; name="n"; filename="f" CRLF
//             Content-Type: t CRLF  CRLF  bytes CRLF
//   --B-- CRLF
//
// A '"', CR or LF in a name or file name is written as %22, %0D, %0A (as
// browsers encode form file names), so no name can end its header early. The
// boundary is lengthened until it occurs in no part, so no content can split
// the document.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace kz::net {

struct FormPart {
  std::string_view name;
  std::string_view content;
  // Set for a file part; a text part has neither.
  std::optional<std::string_view> file_name;
  std::optional<std::string_view> content_type;
};

struct Multipart {
  std::string boundary;  // as finally used
  std::string body;
  // "multipart/form-data; boundary=" and the boundary.
  std::string content_type() const;
};

inline constexpr std::string_view kBadMediaTypeText = "An attachment's media type holds a control character.";

// Fails (with kBadMediaTypeText) when a content type holds a control byte,
// which would end its header line.
Result<Multipart, std::string> build_multipart(std::string boundary, std::span<const FormPart> parts);

// The boundary candidate after `base` has been found in a part: base + "-" + n.
std::string lengthen_boundary(std::string_view base, unsigned n);

}  // namespace kz::net
