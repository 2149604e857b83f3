// The multipart body, byte for byte, and its two safeguards.
#include "net/multipart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kz::net {
namespace {

TEST(Multipart, BuildsTheDocumentByteForByte) {
  const std::string content("\x89PNG\r\n\0\x1a", 8);
  // Judging by the expected body, the fields are name, content, file name and media type. A part
  // without a file name gets no Content-Type line, while an empty media type alongside a file name
  // still writes "Content-Type: " with nothing after it.
  std::vector<FormPart> parts = {
      {"conversationId", "c1", {}, {}},
      {"contactId", "", {}, {}},
      {"fileAttachment", content, "a b.png", "image/png"},
      {"fileAttachment", "", "empty", ""},
  };
  auto m = build_multipart("Boundary-17aa", parts);
  ASSERT_TRUE(m.ok()) << m.error();
  EXPECT_EQ(m->boundary, "Boundary-17aa");
  EXPECT_EQ(m->content_type(), "multipart/form-data; boundary=Boundary-17aa");
  // Each part is a delimiter, its headers, a blank line, the raw content and a CRLF. The body ends
  // with the closing delimiter followed by "--\r\n". The NUL and other bytes of the PNG content
  // are copied unchanged.
  EXPECT_EQ(m->body,
            "--Boundary-17aa\r\n"
            "Content-Disposition: form-data; name=\"conversationId\"\r\n"
            "\r\n"
            "c1\r\n"
            "--Boundary-17aa\r\n"
            "Content-Disposition: form-data; name=\"contactId\"\r\n"
            "\r\n"
            "\r\n"
            "--Boundary-17aa\r\n"
            "Content-Disposition: form-data; name=\"fileAttachment\"; filename=\"a b.png\"\r\n"
            "Content-Type: image/png\r\n"
            "\r\n" +
                content +
                "\r\n"
                "--Boundary-17aa\r\n"
                "Content-Disposition: form-data; name=\"fileAttachment\"; filename=\"empty\"\r\n"
                "Content-Type: \r\n"
                "\r\n"
                "\r\n"
                "--Boundary-17aa--\r\n");
}

TEST(Multipart, NoPartsGiveTheClosingDelimiterOnly) {
  auto m = build_multipart("Boundary-0", {});
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->body, "--Boundary-0--\r\n");
}

TEST(Multipart, FileNamesCannotEndTheirHeader) {
  // The quote and the CR LF in the file name become %22 and %0D%0A, while the literal "%22"
  // already in the name stays as written. The quotes inside the media type are kept.
  std::vector<FormPart> parts = {{"fileAttachment", "x", "a\"b\r\nc%22.txt", "text/plain; charset=\"utf-8\""}};
  auto m = build_multipart("B", parts);
  ASSERT_TRUE(m.ok());
  EXPECT_EQ(m->body,
            "--B\r\nContent-Disposition: form-data; name=\"fileAttachment\"; filename=\"a%22b%0D%0Ac%22.txt\"\r\n"
            "Content-Type: text/plain; charset=\"utf-8\"\r\n\r\nx\r\n--B--\r\n");
}

TEST(Multipart, MediaTypesWithControlBytesAreRefused) {
  for (std::string bad :
       {std::string("text/plain\r\nX-Evil: 1"), std::string("a\tb"), std::string("a\x7f"), std::string("a\0b", 3)}) {
    // A clean first part comes before the bad one, so the check must cover later parts too. A tab
    // is refused here, unlike in HTTP header values.
    std::vector<FormPart> parts = {{"n", "v", {}, {}}, {"fileAttachment", "x", "f", bad}};
    auto m = build_multipart("B", parts);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error(), kBadMediaTypeText);
  }
}

TEST(Multipart, TheBoundaryAvoidsEveryPart) {
  struct {
    std::vector<FormPart> parts;
    const char* boundary;
  } cases[] = {
      {{{"n", "no clash", {}, {}}}, "B-1x"},
      {{{"n", "xx--B-1x\r\n", {}, {}}}, "B-1x-1"},
      // The first lengthened candidate is taken too, so the next one is used.
      {{{"n", "", {}, {}}, {"f", "B-1x B-1x-1", "f", "t"}}, "B-1x-2"},
      {{{"fileAttachment", "", "B-1x.txt", "t"}}, "B-1x-1"},
      {{{"fileAttachment", "", "f", "B-1x"}}, "B-1x-1"},
  };
  for (const auto& c : cases) {
    // "B-1x" is kept unless it occurs in some part's content, file name or media type. In that
    // case "-1", then "-2" and so on are tried: in the third case the content holds both "B-1x"
    // and "B-1x-1", so "B-1x-2" is used.
    auto m = build_multipart("B-1x", c.parts);
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->boundary, c.boundary);
    EXPECT_EQ(m->content_type(), std::string("multipart/form-data; boundary=") + c.boundary);
    // Every delimiter uses the final boundary, and it occurs nowhere else.
    std::string delim = std::string("--") + c.boundary;
    std::size_t count = 0;
    // One hit per part's opening delimiter plus one for the closing delimiter; any extra hit would
    // mean the boundary also occurs inside a part.
    for (auto at = m->body.find(c.boundary); at != std::string::npos; at = m->body.find(c.boundary, at + 1)) ++count;
    EXPECT_EQ(count, c.parts.size() + 1);
    // The body must end with "--", the boundary, "--" and CRLF, so the last delim.size() + 4 bytes
    // are compared.
    EXPECT_EQ(m->body.substr(m->body.size() - delim.size() - 4), delim + "--\r\n");
  }
}

}  // namespace
}  // namespace kz::net
