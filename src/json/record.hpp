#pragma once
// Records described once, read and written by one generic reader and writer.
//
// A record type T is described by a constexpr function found by lookup:
//
//   constexpr auto describe(json::tag<GhlMeta>) {
//     return json::record<GhlMeta>("GhlMeta",
//         json::field("total", &GhlMeta::total),
//         json::field("currentPage", &GhlMeta::current_page));
//   }
//
// A member's kind comes from its C++ type through Codec<M>: std::string is a
// required text, std::optional<X> an optional X (missing key or null gives
// absent), std::int64_t, double, bool, std::vector<X>, json::Value (any
// value), StringMap (object of texts), nested records and described enums.
// A field may name its own codec: field("k", &T::m, SomeCodec{}).
//
// The reader accepts the object form (keys matched exactly; unknown keys
// skipped; a named key given twice fails; missing required fields fail in
// declaration order after the object) and the array form (the fields in
// declaration order). The writer writes every key in declaration order; a
// Writer with present_only set leaves absent optionals out.

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "json/error.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace kz::json {

template <class T>
struct tag {};

using StringMap = std::unordered_map<std::string, std::string>;

template <class T, class = void>
struct Codec;

// ---- field and record descriptions ----------------------------------------

enum class Presence : std::uint8_t { Required, Optional, Defaulted };

template <class M>
struct is_optional : std::false_type {};
template <class X>
struct is_optional<std::optional<X>> : std::true_type {};

template <class T, class M, class C>
struct Field {
  std::string_view key;
  M T::*member;
  Presence presence;
  using Owner = T;
  using Member = M;
  using Codec = C;
};

// A field whose kind is its member's type.
template <class T, class M>
constexpr Field<T, M, Codec<M>> field(std::string_view key, M T::*member) {
  return {key, member, is_optional<M>::value ? Presence::Optional : Presence::Required};
}
// A field read and written by a codec of its own.
template <class T, class M, class C>
constexpr Field<T, M, C> field(std::string_view key, M T::*member, C) {
  return {key, member, is_optional<M>::value ? Presence::Optional : Presence::Required};
}
// A non-optional field that keeps its default value when the key is missing.
template <class T, class M>
constexpr Field<T, M, Codec<M>> defaulted(std::string_view key, M T::*member) {
  return {key, member, Presence::Defaulted};
}
template <class T, class M, class C>
constexpr Field<T, M, C> defaulted(std::string_view key, M T::*member, C) {
  return {key, member, Presence::Defaulted};
}

// Compile-time text: "struct X" and "struct X with N elements".
template <std::size_t N>
struct FixedText {
  char data[N + 1]{};
  std::size_t size = 0;
  constexpr void append(std::string_view s) {
    for (char c : s) data[size++] = c;
  }
  constexpr void append_number(std::size_t n) {
    char tmp[20];
    std::size_t k = 0;
    do {
      tmp[k++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n);
    while (k) data[size++] = tmp[--k];
  }
  constexpr std::string_view view() const { return {data, size}; }
};

template <class T, class... F>
struct Record {
  std::string_view name;
  std::tuple<F...> fields;
  static constexpr std::size_t count = sizeof...(F);
  FixedText<96> struct_text;  // "struct Name"
  FixedText<128> array_text;  // "struct Name with N elements"

  constexpr Record(std::string_view n, F... f) : name(n), fields(f...) {
    struct_text.append("struct ");
    struct_text.append(n);
    array_text.append("struct ");
    array_text.append(n);
    array_text.append(" with ");
    array_text.append_number(count);
    array_text.append(count == 1 ? " element" : " elements");
  }

  constexpr std::array<std::string_view, count> keys() const {
    return std::apply([](const auto&... f) { return std::array<std::string_view, count>{f.key...}; }, fields);
  }
};

template <class T, class... F>
constexpr Record<T, F...> record(std::string_view name, F... fields) {
  return Record<T, F...>(name, fields...);
}

template <class T>
concept Described = requires {
  describe(tag<T>{});
};

template <class T>
inline constexpr auto description = describe(tag<T>{});

// ---- codecs of the plain kinds -------------------------------------------

template <>
struct Codec<std::string> {
  static constexpr std::string_view expecting = "a string";
  template <class Src>
  static void read(Src& src, std::string& out) {
    if (src.peek() != Kind::String) src.invalid_type(expecting);
    src.take_string(out);
  }
  static void write(Writer& w, const std::string& v) {
    w.room(v.size() + 2);
    write_string(w.out, v);
    w.check();
  }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view expecting = "a boolean";
  template <class Src>
  static void read(Src& src, bool& out) {
    if (src.peek() != Kind::Bool) src.invalid_type(expecting);
    out = src.take_bool();
  }
  static void write(Writer& w, bool v) { w.out += v ? "true" : "false"; }
};

template <>
struct Codec<std::int64_t> {
  static constexpr std::string_view expecting = "i64";
  template <class Src>
  static void read(Src& src, std::int64_t& out) {
    if (src.peek() != Kind::Number) src.invalid_type(expecting);
    Number n = src.take_number();
    if (n.fits_i64()) {
      out = n.as_i64();
      return;
    }
    if (n.is_integer()) src.fail(invalid_value_text(describe_number(n), expecting));
    src.fail(invalid_type_text(describe_number(n), expecting));
  }
  static void write(Writer& w, std::int64_t v) { write_i64(w.out, v); }
};

template <>
struct Codec<double> {
  static constexpr std::string_view expecting = "f64";
  template <class Src>
  static void read(Src& src, double& out) {
    if (src.peek() != Kind::Number) src.invalid_type(expecting);
    out = src.take_number().as_f64();
  }
  static void write(Writer& w, double v) { write_f64(w.out, v); }
};

template <>
struct Codec<Value> {
  template <class Src>
  static void read(Src& src, Value& out) {
    out = src.take_value();
  }
  static void write(Writer& w, const Value& v) { write_value(w, v); }
};

template <>
struct Codec<StringMap> {
  static constexpr std::string_view expecting = "a map";
  template <class Src>
  static void read(Src& src, StringMap& out) {
    if (src.peek() != Kind::Object) src.invalid_type(expecting);
    src.enter_object();
    std::string_view key;
    while (src.next_key(key)) {
      src.charge(sizeof(StringMap::value_type) + 4 * sizeof(void*));  // a node and its bucket
      std::string k(key);
      Codec<std::string>::read(src, out[std::move(k)]);
    }
  }
  static void write(Writer& w, const StringMap& m) {
    w.out += '{';
    bool first = true;
    for (const auto& [k, v] : m) {
      if (!first) w.out += ',';
      first = false;
      Codec<std::string>::write(w, k);
      w.out += ':';
      Codec<std::string>::write(w, v);
    }
    w.out += '}';
  }
};

// Wraps a custom codec for an optional member: null or a missing key give absent.
template <class X, class C>
struct OptionalOf {
  template <class Src>
  static void read(Src& src, std::optional<X>& out) {
    if (src.peek() == Kind::Null) {
      src.take_null();
      out.reset();
      return;
    }
    C::read(src, out.emplace());
  }
  static void write(Writer& w, const std::optional<X>& v) {
    if (v) C::write(w, *v);
    else w.out += "null";
  }
  static bool present(const std::optional<X>& v) { return v.has_value(); }
};

template <class X>
struct Codec<std::optional<X>> : OptionalOf<X, Codec<X>> {};

// What one more element of a list costs the read budget: a deque holds its
// elements, a growing vector up to twice as many.
template <class Container>
inline constexpr std::size_t element_cost = 2 * sizeof(typename Container::value_type);
template <class X>
inline constexpr std::size_t element_cost<std::deque<X>> = sizeof(X);

// A JSON array held in a sequence container (vector by default).
template <class X, class C = Codec<X>, template <class...> class Container = std::vector>
struct ListOf {
  static constexpr std::string_view expecting = "a sequence";
  template <class Src>
  static void read(Src& src, Container<X>& out) {
    if (src.peek() != Kind::Array) src.invalid_type(expecting);
    src.enter_array();
    while (src.next_element()) {
      src.charge(element_cost<Container<X>>);
      C::read(src, out.emplace_back());
    }
  }
  static void write(Writer& w, const Container<X>& v) {
    w.out += '[';
    bool first = true;
    for (const auto& e : v) {
      if (!first) w.out += ',';
      first = false;
      C::write(w, e);
      w.check();
    }
    w.out += ']';
  }
};

template <class X>
struct Codec<std::vector<X>> : ListOf<X> {};

// A long list of large records: a deque grows without moving what it holds
// and without a vector's spare capacity, which for such lists is the larger
// part of the memory an answer takes.
template <class X>
using DequeOf = ListOf<X, Codec<X>, std::deque>;

// ---- enums described as texts ----------------------------------------------
//
//   constexpr auto describe_enum(json::tag<AiProvider>) {
//     return json::enumeration<AiProvider>("AiProvider",
//         {{AiProvider::Ollama, "ollama"}, {AiProvider::LmStudio, "lm-studio"}});
//   }

template <class E, std::size_t N>
struct Enumeration {
  std::string_view name;
  std::array<std::pair<E, std::string_view>, N> variants;
};
template <class E, std::size_t N>
constexpr Enumeration<E, N> enumeration(std::string_view name, const std::pair<E, std::string_view> (&v)[N]) {
  Enumeration<E, N> e{name, {}};
  for (std::size_t i = 0; i < N; ++i) e.variants[i] = v[i];
  return e;
}

template <class E>
concept DescribedEnum = std::is_enum_v<E> && requires {
  describe_enum(tag<E>{});
};

template <class E>
inline constexpr auto enum_description = describe_enum(tag<E>{});

// "unknown variant `x`, expected `a` or `b`" / "expected one of `a`, `b`, `c`"
std::string unknown_variant_text(std::string_view found, const std::string_view* names, std::size_t n);

template <DescribedEnum E>
struct Codec<E> {
  template <class Src>
  static void read(Src& src, E& out) {
    constexpr auto& d = enum_description<E>;
    if (src.peek() != Kind::String) {
      std::string expected = "enum ";
      expected += d.name;
      src.invalid_type(expected);
    }
    std::string text = src.take_string();
    for (const auto& [value, name] : d.variants) {
      if (name == text) {
        out = value;
        return;
      }
    }
    std::array<std::string_view, d.variants.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = d.variants[i].second;
    src.fail(unknown_variant_text(text, names.data(), names.size()));
  }
  static void write(Writer& w, E v) { write_string(w.out, name_of(v)); }
  static std::string_view name_of(E v) {
    for (const auto& [value, name] : enum_description<E>.variants)
      if (value == v) return name;
    return {};
  }
};

// ---- the generic record reader and writer -----------------------------------

namespace detail {

template <class C, class M>
constexpr bool codec_has_present = requires(const M& m) {
  C::present(m);
};

template <class Src, class T, std::size_t I>
void read_field(Src& src, T& out) {
  constexpr auto& f = std::get<I>(description<T>.fields);
  using F = std::remove_cvref_t<decltype(f)>;
  F::Codec::read(src, out.*(f.member));
}

template <class Src, class T, std::size_t... I>
constexpr auto field_readers(std::index_sequence<I...>) {
  using Fn = void (*)(Src&, T&);
  return std::array<Fn, sizeof...(I)>{&read_field<Src, T, I>...};
}

// The fields of T grouped by the length of their keys, so that a key read
// is compared only with the keys of its own length.
template <class T>
constexpr std::size_t longest_key() {
  std::size_t n = 0;
  for (std::string_view k : description<T>.keys()) n = k.size() > n ? k.size() : n;
  return n;
}

template <class T>
struct KeysByLength {
  static constexpr auto keys = description<T>.keys();
  static constexpr std::size_t longest = longest_key<T>();
  // by_length[starts[n]] .. by_length[starts[n + 1] - 1]: the fields whose key has n bytes.
  std::array<std::uint8_t, keys.size()> by_length{};
  std::array<std::uint8_t, longest + 2> starts{};

  constexpr KeysByLength() {
    std::size_t at = 0;
    for (std::size_t n = 0; n <= longest; ++n) {
      starts[n] = static_cast<std::uint8_t>(at);
      for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i].size() == n) by_length[at++] = static_cast<std::uint8_t>(i);
      }
    }
    starts[longest + 1] = static_cast<std::uint8_t>(at);
  }
};

template <class T>
inline constexpr KeysByLength<T> keys_by_length{};

// The index of the field named `key`, or -1.
template <class T>
constexpr int find_field(std::string_view key) {
  constexpr auto& t = keys_by_length<T>;
  if (key.size() > t.longest) return -1;
  for (std::size_t j = t.starts[key.size()]; j < t.starts[key.size() + 1]; ++j) {
    std::string_view k = t.keys[t.by_length[j]];
    // The last byte first: keys of one length often share their start.
    if ((k.empty() || k.back() == key.back()) && k == key) return t.by_length[j];
  }
  return -1;
}

template <class T, std::size_t... I>
constexpr auto presences(std::index_sequence<I...>) {
  return std::array<Presence, sizeof...(I)>{std::get<I>(description<T>.fields).presence...};
}

}  // namespace detail

namespace detail {

// The generic reader. `key` is the index of a field that may be missing or
// null although its kind is required (-1: none); the reading then gives false
// and skips the checks of the required fields. Every other rule holds.
template <class T, class Src>
bool read_record_keyed(Src& src, T& out, int key) {
  constexpr auto& d = description<T>;
  constexpr std::size_t N = std::remove_cvref_t<decltype(d)>::count;
  static_assert(N <= 64, "records hold at most 64 fields");
  static constexpr auto readers = field_readers<Src, T>(std::make_index_sequence<N>{});
  static constexpr auto presence = presences<T>(std::make_index_sequence<N>{});
  static constexpr auto keys = d.keys();
  bool key_null = false;
  auto read_one = [&](std::size_t i) {
    if (static_cast<int>(i) == key && src.peek() == Kind::Null) {
      src.take_null();
      key_null = true;
      return;
    }
    readers[i](src, out);
  };
  switch (src.peek()) {
    case Kind::Object: {
      src.enter_object();
      std::uint64_t seen = 0;
      std::string_view name;
      while (src.next_key(name)) {
        int i = find_field<T>(name);
        if (i < 0) {
          src.skip();
          continue;
        }
        std::uint64_t bit = std::uint64_t{1} << i;
        if (seen & bit) src.fail(duplicate_field_text(keys[static_cast<std::size_t>(i)]));
        seen |= bit;
        read_one(static_cast<std::size_t>(i));
      }
      if (key >= 0 && (key_null || !(seen & (std::uint64_t{1} << key)))) return false;
      for (std::size_t i = 0; i < N; ++i) {
        if (presence[i] == Presence::Required && !(seen & (std::uint64_t{1} << i))) {
          src.fail(missing_field_text(keys[i]));
        }
      }
      return true;
    }
    case Kind::Array: {
      src.enter_array();
      for (std::size_t i = 0; i < N; ++i) {
        if (!src.next_element()) src.fail(invalid_length_text(i, d.array_text.view()));
        read_one(i);
      }
      src.end_record_array(N);
      return !key_null;
    }
    default: src.invalid_type(d.struct_text.view());
  }
}

template <class T>
constexpr int id_field() {
  constexpr int i = find_field<T>("id");
  static_assert(i >= 0, "the record has no field `id`");
  return i;
}

}  // namespace detail

template <class T, class Src>
void read_record(Src& src, T& out) {
  detail::read_record_keyed(src, out, -1);
}

// Reads a record whose `id` may be missing or null; false when it is.
template <class T, class Src>
bool read_identified_record(Src& src, T& out) {
  return detail::read_record_keyed(src, out, detail::id_field<T>());
}

template <class T>
void write_record(Writer& w, const T& v) {
  w.out += '{';
  bool first = true;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using F = std::remove_cvref_t<decltype(fd)>;
          using C = typename F::Codec;
          using M = typename F::Member;
          const M& m = v.*(fd.member);
          if constexpr (detail::codec_has_present<C, M>) {
            if (w.present_only && !C::present(m)) return;
          }
          if (!first) w.out += ',';
          first = false;
          write_string(w.out, fd.key);
          w.out += ':';
          C::write(w, m);
        };
        (one(f), ...);
      },
      description<T>.fields);
  w.out += '}';
  w.check();
}

template <Described T>
struct Codec<T> {
  template <class Src>
  static void read(Src& src, T& out) {
    read_record(src, out);
  }
  static void write(Writer& w, const T& v) { write_record(w, v); }
};

// ---- records that the CRM may send without their id -------------------------
//
// The front end keys rows by id, and the CRM documents the id as optional, so
// an element without one (missing or null) is left out of its list instead of
// failing the answer; an id of another kind still fails.

template <class X, template <class...> class Container = std::vector>
struct IdentifiedListOf {
  static constexpr std::string_view expecting = "a sequence";
  template <class Src>
  static void read(Src& src, Container<X>& out) {
    if (src.peek() != Kind::Array) src.invalid_type(expecting);
    src.enter_array();
    while (src.next_element()) {
      src.charge(element_cost<Container<X>>);
      X& e = out.emplace_back();
      if (!read_identified_record(src, e)) out.pop_back();
    }
  }
  static void write(Writer& w, const Container<X>& v) { ListOf<X, Codec<X>, Container>::write(w, v); }
};

// A list that the CRM may leave out: missing or null is an empty list.
// (Give the field with json::defaulted.)
template <class C>
struct NullAsEmpty {
  template <class Src, class L>
  static void read(Src& src, L& out) {
    if (src.peek() == Kind::Null) {
      src.take_null();
      out.clear();
      return;
    }
    C::read(src, out);
  }
  template <class L>
  static void write(Writer& w, const L& v) {
    C::write(w, v);
  }
};

// An optional record: null, or a record without its id, gives absent.
template <class X>
struct IdentifiedOrAbsent {
  template <class Src>
  static void read(Src& src, std::optional<X>& out) {
    if (src.peek() == Kind::Null) {
      src.take_null();
      out.reset();
      return;
    }
    if (!read_identified_record(src, out.emplace())) out.reset();
  }
  static void write(Writer& w, const std::optional<X>& v) { Codec<std::optional<X>>::write(w, v); }
  static bool present(const std::optional<X>& v) { return v.has_value(); }
};

}  // namespace kz::json
