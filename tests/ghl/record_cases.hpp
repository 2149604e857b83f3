#pragma once
// Table-driven checks of a record's reader and writer: each case is an input
// text and either the written result or the reader's message.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "json/json.hpp"

namespace kz::ghl::testing {

struct Case {
  const char* input;
  const char* expect;  // the written record, or the failure message
};

// Read from an answer body (messages carry their place), written for the front end.
template <class T>
void expect_answers(std::span<const Case> cases) {
  for (const Case& c : cases) {
    auto r = json::decode<T>(c.input);
    if (r.ok()) EXPECT_EQ(json::to_json(*r), c.expect) << c.input;
    else EXPECT_EQ(r.error().message, c.expect) << c.input;
  }
}

// Read from a parsed command argument, written as a request body.
template <class T>
void expect_arguments(std::span<const Case> cases) {
  for (const Case& c : cases) {
    auto v = json::parse(c.input);
    ASSERT_TRUE(v.ok()) << c.input;
    auto r = json::from_value<T>(*v);
    if (r.ok()) EXPECT_EQ(json::to_body(*r), c.expect) << c.input;
    else EXPECT_EQ(r.error().message, c.expect) << c.input;
  }
}

}  // namespace kz::ghl::testing
