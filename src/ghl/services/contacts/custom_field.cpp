/*
 * Maps one parsed JSON value onto the variant that holds a custom field's value, and writes that
 * variant back out as JSON. from takes the value by value and moves arrays and objects out of it
 * rather than copying them. write emits strings, text lists and numbers directly into the writer's
 * buffer. It goes through write_value only for the elements of a kept tree.
 */
#include "ghl/services/contacts/custom_field.hpp"

#include <type_traits>
#include <utility>

namespace kz::ghl {

GhlCustomFieldData GhlCustomFieldData::from(json::Value v) {
  GhlCustomFieldData d;
  switch (v.kind()) {
    case json::Kind::String: d.value.emplace<std::string>(v.as_string()); break;
    // Top-level numbers all become double here, including integers; only numbers nested inside
    // kept trees keep integer and float apart.
    case json::Kind::Number: d.value.emplace<double>(v.as_number().as_f64()); break;
    case json::Kind::Array: {
      json::Array& items = v.as_array();
      // An array counts as a text list only if every element is a string. An empty array therefore
      // becomes an empty TextList, while ["a", 1] is kept as an Array.
      bool texts = true;
      for (const json::Value& e : items) {
        if (!e.is_string()) {
          texts = false;
          break;
        }
      }
      if (texts) {
        std::vector<std::string> list;
        list.reserve(items.size());
        for (const json::Value& e : items) list.push_back(e.as_string());
        d.value.emplace<std::vector<std::string>>(std::move(list));
      } else {
        // The parsed array is moved out of v, which this function owns.
        d.value.emplace<json::Array>(std::move(items));
      }
      break;
    }
    case json::Kind::Object: d.value.emplace<json::Object>(std::move(v.as_object())); break;
    case json::Kind::Null:
    // Booleans fold into the same empty alternative as null and are written back as null.
    case json::Kind::Bool: d.value.emplace<std::monostate>(); break;
  }
  return d;
}

}  // namespace kz::ghl

namespace kz::json {

void Codec<ghl::GhlCustomFieldData>::write(Writer& w, const ghl::GhlCustomFieldData& v) {
  std::string& out = w.out;
  std::visit(
      [&](const auto& x) {
        using X = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<X, std::string>) {
          Codec<std::string>::write(w, x);
        } else if constexpr (std::is_same_v<X, std::vector<std::string>>) {
          // A text list is written as a JSON array of strings, with a comma before every element
          // except the first.
          out += '[';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ',';
            Codec<std::string>::write(w, x[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<X, double>) {
          write_f64(out, x);
        } else if constexpr (std::is_same_v<X, Object>) {
          // Object members are written in the order the parsed object holds them. Each key is
          // escaped as a string, and each value is written through write_value.
          out += '{';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ',';
            Codec<std::string>::write(w, x[i].first);
            out += ':';
            write_value(w, x[i].second);
          }
          out += '}';
        } else if constexpr (std::is_same_v<X, Array>) {
          out += '[';
          for (std::size_t i = 0; i < x.size(); ++i) {
            if (i) out += ',';
            write_value(w, x[i]);
          }
          out += ']';
        } else {
          // Only the monostate alternative reaches this branch, so null and booleans both come out
          // as null.
          out += "null";
        }
      },
      v.value);
}

}  // namespace kz::json
