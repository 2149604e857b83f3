#pragma once
// A contact's custom field values. The CRM picks each value's JSON kind field
// by field; nothing here interprets them, they only travel to the front end.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace kz::ghl {

// One value in the kind its JSON had. Object and Array keep the parsed tree
// as it came: objects sorted by key (a repeated key keeps its later value),
// nested integers and floats apart. A boolean becomes Null.
struct GhlCustomFieldData {
  enum class Kind { Text, TextList, Number, Object, Array, Null };
  std::variant<std::string, std::vector<std::string>, double, json::Object, json::Array, std::monostate> value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
  // Maps one parsed value to its kind.
  static GhlCustomFieldData from(json::Value v);
  bool operator==(const GhlCustomFieldData&) const = default;
};

struct GhlCustomFieldValue {
  std::string id;
  std::optional<GhlCustomFieldData> value;
  bool operator==(const GhlCustomFieldValue&) const = default;
};

constexpr auto describe(json::tag<GhlCustomFieldValue>) {
  return json::record<GhlCustomFieldValue>("GhlCustomFieldValue", json::field("id", &GhlCustomFieldValue::id),
                                           json::field("value", &GhlCustomFieldValue::value));
}

}  // namespace kz::ghl

namespace kz::json {

template <>
struct Codec<ghl::GhlCustomFieldData> {
  // The value is parsed once, then mapped; only it goes through a tree.
  template <class Src>
  static void read(Src& src, ghl::GhlCustomFieldData& out) {
    out = ghl::GhlCustomFieldData::from(src.take_value());
  }
  static void write(Writer& w, const ghl::GhlCustomFieldData& v);
};

}  // namespace kz::json
