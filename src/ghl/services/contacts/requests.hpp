/*
 * Each record's describe binds its members to the CRM's key names. The generic record codec then
 * reads the record from the page's argument and writes it as the request body. Filters and sort
 * orders sit inside the search request as optional lists of their own records. In the note request
 * only the body is a required member.
 */
#pragma once
// The contact search and note requests: read from the page's `request`
// argument, written as the CRM body. Only the shape is checked; a field the
// page left out or set to null stays out of the body.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ghl/services/contacts/fields.hpp"
#include "json/record.hpp"

namespace kz::ghl {

struct GhlContactFilter {
  std::string field;
  // Written under the key "operator"; the member cannot take that name because it is a C++
  // keyword.
  std::string op;
  // Held as text whatever field the filter applies to; nothing here interprets it.
  std::string value;
  bool operator==(const GhlContactFilter&) const = default;
};

constexpr auto describe(json::tag<GhlContactFilter>) {
  using F = GhlContactFilter;
  return json::record<F>("GhlContactFilter", json::field("field", &F::field), json::field("operator", &F::op),
                         json::field("value", &F::value));
}

struct GhlContactSort {
  std::string field;
  std::string direction;
  bool operator==(const GhlContactSort&) const = default;
};

constexpr auto describe(json::tag<GhlContactSort>) {
  using S = GhlContactSort;
  return json::record<S>("GhlContactSort", json::field("field", &S::field), json::field("direction", &S::direction));
}

struct GhlContactSearchRequest {
  OptText location_id;
  OptText query;
  // Taken as any 64-bit integer; no range or sign is checked here.
  std::optional<std::int64_t> page;
  std::optional<std::int64_t> page_limit;
  std::optional<std::vector<GhlContactFilter>> filters;
  std::optional<std::vector<GhlContactSort>> sort;
  bool operator==(const GhlContactSearchRequest&) const = default;
};

constexpr auto describe(json::tag<GhlContactSearchRequest>) {
  using R = GhlContactSearchRequest;
  using json::field;
  return json::record<R>("GhlContactSearchRequest", field("locationId", &R::location_id), field("query", &R::query),
                         field("page", &R::page), field("pageLimit", &R::page_limit), field("filters", &R::filters),
                         field("sort", &R::sort));
}

struct GhlCreateNoteRequest {
  // A plain string rather than an optional, so every note request carries a body member, even an
  // empty one.
  std::string body;
  OptText user_id;
  OptText title;
  OptText color;
  bool operator==(const GhlCreateNoteRequest&) const = default;
};

constexpr auto describe(json::tag<GhlCreateNoteRequest>) {
  using N = GhlCreateNoteRequest;
  return json::record<N>("GhlCreateNoteRequest", json::field("body", &N::body), json::field("userId", &N::user_id),
                         json::field("title", &N::title), json::field("color", &N::color));
}

}  // namespace kz::ghl
