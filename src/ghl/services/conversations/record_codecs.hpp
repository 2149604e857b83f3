#pragma once
// Field and record codecs of the CRM records beyond the JSON module's own.
//
// Records whose fields the CRM sends in more than one form. Such a record is
// parsed whole into a value tree (a repeated key keeps its later value) and
// each field is then taken out of the object by its own field codec, which
// never fails, so one odd field leaves that field empty instead of failing
// the answer. The record is still described once; the writer is the common one.
//
// A field codec here has
//   static bool read_from(const json::Value& object, std::string_view key, M& out)
// returning false only when the record cannot be read at all; the reader then
// fails with "missing field `key`".

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/json.hpp"
#include "json/lenient.hpp"

namespace kz::ghl {

// A required text that must be a JSON string; anything else counts as missing.
struct TextOnly {
  static bool read_from(const json::Value& object, std::string_view key, std::string& out) {
    const json::Value* v = object.find(key);
    if (!v || !v->is_string()) return false;
    out = v->as_string();
    return true;
  }
  static void write(json::Writer& w, const std::string& v) { json::write_string(w.out, v); }
};

// An optional field taken by one of the lenient readers (json/lenient.hpp).
template <auto Reader>
struct Lenient {
  template <class M>
  static bool read_from(const json::Value& object, std::string_view key, M& out) {
    out = Reader(object, key);
    return true;
  }
  template <class M>
  static void write(json::Writer& w, const M& v) {
    json::Codec<M>::write(w, v);
  }
  template <class M>
  static bool present(const M& v) {
    return v.has_value();
  }
};

// An optional nested record read strictly from its value; a value that does
// not read leaves the field absent rather than failing the outer record.
struct StrictOrAbsent {
  template <class X>
  static bool read_from(const json::Value& object, std::string_view key, std::optional<X>& out) {
    out.reset();
    if (const json::Value* v = object.find(key)) {
      auto r = json::from_value<X>(*v);
      if (r.ok()) out = std::move(r).value();
    }
    return true;
  }
  template <class X>
  static void write(json::Writer& w, const std::optional<X>& v) {
    json::Codec<std::optional<X>>::write(w, v);
  }
  template <class X>
  static bool present(const std::optional<X>& v) {
    return v.has_value();
  }
};

// Fills a record from an already parsed object; returns the key of the first
// field that could not be read, or an empty view.
template <class T>
std::string_view read_fields_from(const json::Value& object, T& out) {
  std::string_view failed;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using F = std::remove_cvref_t<decltype(fd)>;
          if (failed.empty() && !F::Codec::read_from(object, fd.key, out.*(fd.member))) failed = fd.key;
        };
        (one(f), ...);
      },
      json::description<T>.fields);
  return failed;
}

// The codec of such a record: the value must be an object.
template <class T>
struct LenientRecord {
  template <class Src>
  static void read(Src& src, T& out) {
    json::Value v = src.take_value();
    if (!v.is_object()) src.fail("expected object");
    std::string_view failed = read_fields_from(v, out);
    if (!failed.empty()) src.fail(json::missing_field_text(failed));
  }
  static void write(json::Writer& w, const T& v) { json::write_record(w, v); }
};

// A record read through a reading stage R of its own (whose name appears in
// the reader's messages) and turned into T; T is written by its description.
template <class T, class R, T (*Convert)(R&&)>
struct ReadThrough {
  template <class Src>
  static void read(Src& src, T& out) {
    R raw{};
    json::Codec<R>::read(src, raw);
    out = Convert(std::move(raw));
  }
  static void write(json::Writer& w, const T& v) { json::write_record(w, v); }
};

// A long list of large records (a search answer's conversations, a thread
// page's messages). A deque grows without moving what it holds and without
// the spare capacity of a vector, which for such lists is the larger part of
// the memory an answer takes.
template <class X>
struct DequeOf {
  template <class Src>
  static void read(Src& src, std::deque<X>& out) {
    if (src.peek() != json::Kind::Array) src.invalid_type("a sequence");
    src.enter_array();
    while (src.next_element()) json::Codec<X>::read(src, out.emplace_back());
  }
  static void write(json::Writer& w, const std::deque<X>& v) {
    w.out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) w.out += ',';
      first = false;
      json::Codec<X>::write(w, e);
    }
    w.out += ']';
  }
};

}  // namespace kz::ghl
