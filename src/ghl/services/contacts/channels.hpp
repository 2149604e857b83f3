/*
 * Each record's describe pairs its members with the CRM's camelCase keys, and the generic JSON
 * record codec reads and writes the record under those names. Every member is optional, so a
 * record stays valid whatever subset of keys the CRM sends. TextOrRecordList is a hand-written
 * codec that reads a list one element at a time, accepting both bare strings and nested records,
 * and writes through the ordinary vector codec. OptionalOf wraps it so that the contact can hold
 * these lists as optional members.
 */
#pragma once
// The small records a contact carries through unchanged: do-not-disturb per
// channel, attribution, further e-mail addresses and phone numbers.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ghl/services/contacts/fields.hpp"
#include "json/record.hpp"

namespace kz::ghl {

struct GhlDndChannel {
  OptText status;
  OptText message;
  OptText code;
  bool operator==(const GhlDndChannel&) const = default;
};

constexpr auto describe(json::tag<GhlDndChannel>) {
  using C = GhlDndChannel;
  return json::record<C>("GhlDndChannel", json::field("status", &C::status), json::field("message", &C::message),
                         json::field("code", &C::code));
}

struct GhlDndSettings {
  std::optional<GhlDndChannel> call;
  std::optional<GhlDndChannel> email;
  std::optional<GhlDndChannel> sms;
  // Read and written under the key "whatsApp", as the describe below maps it.
  std::optional<GhlDndChannel> whats_app;
  std::optional<GhlDndChannel> gmb;
  std::optional<GhlDndChannel> fb;
  bool operator==(const GhlDndSettings&) const = default;
};

constexpr auto describe(json::tag<GhlDndSettings>) {
  using S = GhlDndSettings;
  return json::record<S>("GhlDndSettings", json::field("call", &S::call), json::field("email", &S::email),
                         json::field("sms", &S::sms), json::field("whatsApp", &S::whats_app),
                         json::field("gmb", &S::gmb), json::field("fb", &S::fb));
}

struct GhlAttributionSource {
  OptText url;
  OptText campaign;
  OptText campaign_id;
  OptText utm_source;
  OptText utm_medium;
  OptText utm_content;
  OptText referrer;
  OptText medium;
  bool operator==(const GhlAttributionSource&) const = default;
};

constexpr auto describe(json::tag<GhlAttributionSource>) {
  using A = GhlAttributionSource;
  return json::record<A>("GhlAttributionSource", json::field("url", &A::url), json::field("campaign", &A::campaign),
                         json::field("campaignId", &A::campaign_id), json::field("utmSource", &A::utm_source),
                         json::field("utmMedium", &A::utm_medium), json::field("utmContent", &A::utm_content),
                         json::field("referrer", &A::referrer), json::field("medium", &A::medium));
}

struct GhlAdditionalEmail {
  OptText id;
  OptText value;
  bool operator==(const GhlAdditionalEmail&) const = default;
};

constexpr auto describe(json::tag<GhlAdditionalEmail>) {
  using E = GhlAdditionalEmail;
  return json::record<E>("GhlAdditionalEmail", json::field("id", &E::id), json::field("value", &E::value));
}

struct GhlAdditionalPhone {
  OptText id;
  OptText value;
  OptText field_key;
  bool operator==(const GhlAdditionalPhone&) const = default;
};

constexpr auto describe(json::tag<GhlAdditionalPhone>) {
  using P = GhlAdditionalPhone;
  return json::record<P>("GhlAdditionalPhone", json::field("id", &P::id), json::field("value", &P::value),
                         json::field("fieldKey", &P::field_key));
}

// A list of further addresses or numbers. The CRM documents them both as
// records and as bare texts; a text is the value alone (no id, no field key).
// An element of any other kind is left out: no screen shows these.
template <class X>
struct TextOrRecordList {
  // The wording handed to invalid_type when the value is not an array.
  static constexpr std::string_view expecting = "a sequence";
  template <class Src>
  static void read(Src& src, std::vector<X>& out) {
    // Anything but an array is reported as a type error, naming the expecting text.
    if (src.peek() != json::Kind::Array) src.invalid_type(expecting);
    src.enter_array();
    while (src.next_element()) {
      // The charge comes before the kind is looked at, so elements that are later skipped are
      // counted as well.
      src.charge(json::element_cost<std::vector<X>>);
      switch (src.peek()) {
        case json::Kind::String: out.emplace_back().value = src.take_string(); break;
        case json::Kind::Object:
        // The element is appended first and then filled in place by the record reader. Both
        // objects and arrays are handed to it.
        case json::Kind::Array: json::read_record(src, out.emplace_back()); break;
        // Numbers, booleans and null add nothing. For example, ["x", 5, null] gives a list of one
        // element.
        default: src.skip(); break;
      }
    }
  }
  // Writing ignores how each element was read, so an element read from a bare string is written as
  // a record with only its value.
  static void write(json::Writer& w, const std::vector<X>& v) { json::Codec<std::vector<X>>::write(w, v); }
};

template <class X>
using OptionalTextOrRecordList = json::OptionalOf<std::vector<X>, TextOrRecordList<X>>;

}  // namespace kz::ghl
