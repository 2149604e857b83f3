#pragma once
// Field and record codecs of the CRM records beyond the JSON module's own.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "json/json.hpp"
#include "json/lenient.hpp"

namespace kz::ghl {

// Records whose fields the CRM sends in more than one form (numbers as text,
// dates as text or numbers, flags as 0/1). Each field is taken at the
// reader's cursor by its own field codec, which never fails, so one odd field
// leaves that field empty instead of failing the answer; a key given twice
// keeps its later value. The record is still described once; the writer is
// the common one.
//
// A field codec here has
//   template <class Src> static bool read_at(Src& src, M& out)
// which consumes the value and returns false when it does not count as
// given; a required field whose last value did not count fails the record
// with "missing field `key`". A codec may instead take the whole record as
// a third argument, to set a member that the description leaves out.

// A required text that must be a JSON string; anything else counts as missing.
struct TextOnly {
  template <class Src>
  static bool read_at(Src& src, std::string& out) {
    if (src.peek() != json::Kind::String) {
      src.skip();
      return false;
    }
    src.take_string(out);
    return true;
  }
  static void write(json::Writer& w, const std::string& v) { json::Codec<std::string>::write(w, v); }
};

// The lenient readers of json/lenient.hpp, one per kind.
struct TextForm {
  template <class Src>
  static auto take(Src& src) {
    return json::read_lenient_text(src);
  }
};
struct IntegerForm {
  template <class Src>
  static auto take(Src& src) {
    return json::read_lenient_i64(src);
  }
};
struct TimestampForm {
  template <class Src>
  static auto take(Src& src) {
    return json::read_lenient_timestamp_ms(src);
  }
};
struct FlagForm {
  template <class Src>
  static auto take(Src& src) {
    return json::read_lenient_bool(src);
  }
};
struct TextListForm {
  template <class Src>
  static auto take(Src& src) {
    return json::read_lenient_text_list(src);
  }
};

// An optional field taken by one of the lenient readers.
template <class Form>
struct Lenient {
  template <class Src, class M>
  static bool read_at(Src& src, M& out) {
    out = Form::take(src);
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
// Inside it a key given twice keeps its later value, as everywhere here.
struct StrictOrAbsent {
  template <class Src, class X>
  static bool read_at(Src& src, std::optional<X>& out) {
    read_from(src.take_value(), out);
    return true;
  }
  template <class X>
  static void read_from(const json::Value& v, std::optional<X>& out) {
    auto r = json::from_value<X>(v);
    if (r.ok()) out = std::move(r).value();
    else out.reset();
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

namespace detail {

template <class Src, class T, std::size_t I>
bool read_lenient_field(Src& src, T& out) {
  constexpr auto& f = std::get<I>(json::description<T>.fields);
  using F = std::remove_cvref_t<decltype(f)>;
  if constexpr (requires { F::Codec::read_at(src, out.*(f.member), out); }) {
    return F::Codec::read_at(src, out.*(f.member), out);
  } else {
    return F::Codec::read_at(src, out.*(f.member));
  }
}

template <class Src, class T, std::size_t... I>
constexpr auto lenient_field_readers(std::index_sequence<I...>) {
  using Fn = bool (*)(Src&, T&);
  return std::array<Fn, sizeof...(I)>{&read_lenient_field<Src, T, I>...};
}

template <class T, std::size_t... I>
constexpr auto required_fields(std::index_sequence<I...>) {
  return std::array<bool, sizeof...(I)>{
      (std::get<I>(json::description<T>.fields).presence == json::Presence::Required)...};
}

}  // namespace detail

// The codec of such a record: the value must be an object. A value of
// another kind is consumed first, so the failure names the place after it.
template <class T>
struct LenientRecord {
  template <class Src>
  static void read(Src& src, T& out) {
    int missing = read_fields(src, out);
    if (missing >= 0)
      src.fail(json::missing_field_text(json::description<T>.keys()[static_cast<std::size_t>(missing)]));
  }
  // Reads the record; the index of the first required field that did not
  // count as given, or -1.
  template <class Src>
  static int read_fields(Src& src, T& out) {
    constexpr auto& d = json::description<T>;
    constexpr std::size_t N = std::remove_cvref_t<decltype(d)>::count;
    static_assert(N <= 64, "records hold at most 64 fields");
    static constexpr auto readers = detail::lenient_field_readers<Src, T>(std::make_index_sequence<N>{});
    static constexpr auto required = detail::required_fields<T>(std::make_index_sequence<N>{});
    if (src.peek() != json::Kind::Object) {
      src.skip();
      src.fail("expected object");
    }
    src.enter_object();
    std::uint64_t given = 0;
    std::string_view key;
    while (src.next_key(key)) {
      const int found = json::detail::find_field<T>(key);
      if (found < 0) {
        src.skip();
        continue;
      }
      const auto i = static_cast<std::size_t>(found);
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (readers[i](src, out)) given |= bit;
      else given &= ~bit;
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (required[i] && !(given & (std::uint64_t{1} << i))) return static_cast<int>(i);
    }
    return -1;
  }
  static void write(json::Writer& w, const T& v) { json::write_record(w, v); }
};

// An optional record read leniently, as the answer of a write carries it: the
// CRM has done the write, so a record without its required fields is no
// failure but no record (null).
template <class T>
struct LenientOrAbsent {
  template <class Src>
  static void read(Src& src, std::optional<T>& out) {
    if (src.peek() == json::Kind::Null) {
      src.take_null();
      out.reset();
      return;
    }
    if (LenientRecord<T>::read_fields(src, out.emplace()) >= 0) out.reset();
  }
  static void write(json::Writer& w, const std::optional<T>& v) { json::Codec<std::optional<T>>::write(w, v); }
  static bool present(const std::optional<T>& v) { return v.has_value(); }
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

using json::DequeOf;

}  // namespace kz::ghl
