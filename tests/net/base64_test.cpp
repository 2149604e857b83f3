// Standard base64: the encoder's padding and the strict decoder's messages.
#include "net/base64.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kz::net {
namespace {

TEST(Base64, Encodes) {
  struct {
    std::string in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\0\xff\xfe", 3), "AP/+"},
      {"\xfb\xff", "+/8="},
  };
  for (const auto& c : cases) EXPECT_EQ(base64_encode(c.in), c.out) << c.out;
}

TEST(Base64, Decodes) {
  struct {
    const char* in;
    std::string out;  // bytes, or the error text
  } cases[] = {
      {"", ""},
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"Zm9vYmFy", "foobar"},
      {"AP/+", std::string("\0\xff\xfe", 3)},
      {"QQ", "Invalid padding"},
      {"QUI", "Invalid padding"},
      {"QQ=", "Invalid padding"},
      {"QR==", "Invalid last symbol 82, offset 1."},
      {"QUJ=", "Invalid last symbol 74, offset 2."},
      {"Q", "Invalid input length: 1"},
      {"QUJDQ", "Invalid input length: 5"},
      {"QQ==QQ==", "Invalid symbol 61, offset 2."},
      {"QUJD\n", "Invalid symbol 10, offset 4."},
      // One byte over, neither "=" nor a symbol: reported where it stands,
      // before the padding or any earlier fault is looked at.
      {"aGk=\n", "Invalid symbol 10, offset 4."},
      {"QQ==\r", "Invalid symbol 13, offset 4."},
      {"Q JD\n", "Invalid symbol 10, offset 4."},
      {"QUJDQUJD\xc3", "Invalid symbol 195, offset 8."},
      // A symbol or "=" one over goes the usual way.
      {"aGk=Q", "Invalid symbol 61, offset 3."},
      {"aGk==", "Invalid symbol 61, offset 3."},
      {"QUJD=", "Invalid symbol 61, offset 4."},
      {"QU JD", "Invalid symbol 32, offset 2."},
      {"QUJD-_==", "Invalid symbol 45, offset 4."},
      {"Q===", "Invalid symbol 61, offset 1."},
      {"====", "Invalid symbol 61, offset 0."},
      {"QQ=Q", "Invalid symbol 61, offset 2."},
      {"QUJDQQ=\xc3", "Invalid symbol 61, offset 6."},
      {"QUJD\xc3\xa9", "Invalid symbol 195, offset 4."},
  };
  for (const auto& c : cases) {
    auto r = base64_decode(c.in);
    EXPECT_EQ(r.ok() ? *r : r.error(), c.out) << c.in;
  }
}

TEST(Base64, EveryByteRoundTrips) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  for (std::size_t n = 0; n <= all.size(); n += 37) {
    std::string part = all.substr(0, n) + all.substr(all.size() - n % 7);
    auto r = base64_decode(base64_encode(part));
    ASSERT_TRUE(r.ok()) << n << ": " << r.error();
    EXPECT_EQ(*r, part);
  }
}

}  // namespace
}  // namespace kz::net
