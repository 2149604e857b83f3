#pragma once
// Reading records out of an already parsed value (command arguments and the
// records that the CRM sends in loose forms). Same interface as StreamSource;
// messages carry no position, objects are visited in sorted key order, and a
// repeated key has already been resolved (the later value) by the parser.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/value.hpp"

namespace kz::json {

class ValueSource {
 public:
  explicit ValueSource(const Value& root, std::size_t budget = kReadBudget) : cur_(&root), budget_(budget) {}

  // Before a list or map adds an element of `bytes` (ReadBudget).
  void charge(std::size_t bytes) { budget_.charge(bytes); }

  Kind peek() const { return cur_->kind(); }
  std::optional<Kind> peek_first_element() const {
    const Array& a = cur_->as_array();
    if (a.empty()) return std::nullopt;
    return a.front().kind();
  }
  void take_null() {}
  bool take_bool() { return cur_->as_bool(); }
  Number take_number() { return cur_->as_number(); }
  void take_string(std::string& out) { out = cur_->as_string(); }
  std::string take_string() { return cur_->as_string(); }

  void enter_array() { frames_.push_back({cur_, 0}); }
  bool next_element() {
    Frame& f = frames_.back();
    const Array& a = f.container->as_array();
    if (f.index < a.size()) {
      cur_ = &a[f.index++];
      return true;
    }
    cur_ = f.container;
    frames_.pop_back();
    return false;
  }
  void end_record_array(std::size_t) {
    Frame& f = frames_.back();
    const Array& a = f.container->as_array();
    if (f.index < a.size()) fail(invalid_length_text(a.size(), "fewer elements in array"));
    cur_ = f.container;
    frames_.pop_back();
  }

  void enter_object() { frames_.push_back({cur_, 0}); }
  bool next_key(std::string_view& key) {
    Frame& f = frames_.back();
    const Object& o = f.container->as_object();
    if (f.index < o.size()) {
      const Member& m = o[f.index++];
      key = m.first;
      cur_ = &m.second;
      return true;
    }
    cur_ = f.container;
    frames_.pop_back();
    return false;
  }

  void skip() {}
  // A parsed value has had all its text checked.
  bool check_skipped_text(bool) { return false; }
  Value take_value() { return *cur_; }
  const Value& current() const { return *cur_; }

  [[noreturn]] void fail(std::string_view message) const { throw ReadError{std::string(message)}; }
  [[noreturn]] void invalid_type(std::string_view expected) const {
    fail(invalid_type_text(describe_found(*cur_), expected));
  }

 private:
  struct Frame {
    const Value* container;
    std::size_t index;
  };
  const Value* cur_;
  std::vector<Frame> frames_;
  ReadBudget budget_;
};

}  // namespace kz::json
