// GhlError display texts, exact to the byte.

#include "ghl/core/error.hpp"

#include <gtest/gtest.h>

using kz::ghl::ghl_error_text;
using kz::ghl::GhlError;

// The texts are compared byte for byte, and the dash is one three-byte UTF-8 character. An empty
// validation text prints as empty, while an absent one uses the fixed default. Other errors print
// their text bare, and api formats any status, even 7.
TEST(GhlErrorText, Table) {
  struct {
    GhlError e;
    std::string text;
  } cases[] = {
      {GhlError::unauthorized(), "Unauthorized \xE2\x80\x93 check your GHL API token."},
      {GhlError::forbidden(), "Forbidden \xE2\x80\x93 token lacks required scope."},
      {GhlError::not_found(), "Resource not found."},
      {GhlError::validation(std::nullopt), "Unprocessable entity."},
      {GhlError::validation(""), ""},
      {GhlError::validation("bad"), "bad"},
      {GhlError::rate_limited(), "Rate limit exceeded \xE2\x80\x93 retry after a moment."},
      {GhlError::api(500, std::nullopt), "HTTP 500: no body"},
      {GhlError::api(500, "boom"), "HTTP 500: boom"},
      {GhlError::api(500, ""), "HTTP 500: "},
      {GhlError::api(302, "moved"), "HTTP 302: moved"},
      {GhlError::api(7, std::nullopt), "HTTP 7: no body"},
      {GhlError::decode("x at line 1 column 1"), "Decoding failure: x at line 1 column 1"},
      {GhlError::network("sign-in cancelled"), "Network error: sign-in cancelled"},
      {GhlError::other("callback missing sessionToken"), "callback missing sessionToken"},
  };
  for (auto& c : cases) {
    EXPECT_EQ(ghl_error_text(c.e), c.text);
    EXPECT_EQ(display_text(c.e), c.text);
  }
  // The unauthorized text has 40 characters but is 42 bytes, because of the dash.
  EXPECT_EQ(ghl_error_text(GhlError::unauthorized()).size(), 42u);
}
