/*
 * Six optional members, each read and written under its camelCase key. next_page and
 * start_after_id are held as text, and the other four as 64-bit integers.
 */
#pragma once
// The CRM's paging block ("meta") of list answers; passed through unchanged.

#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"

namespace kz::ghl {

struct GhlMeta {
  std::optional<std::int64_t> total;
  std::optional<std::int64_t> current_page;
  // nextPage is read as text while prevPage is read as an integer, so the two keys are decoded
  // differently.
  std::optional<std::string> next_page;
  std::optional<std::int64_t> prev_page;
  std::optional<std::string> start_after_id;
  std::optional<std::int64_t> start_after;
  bool operator==(const GhlMeta&) const = default;
};

constexpr auto describe(json::tag<GhlMeta>) {
  return json::record<GhlMeta>(
      "GhlMeta", json::field("total", &GhlMeta::total), json::field("currentPage", &GhlMeta::current_page),
      json::field("nextPage", &GhlMeta::next_page), json::field("prevPage", &GhlMeta::prev_page),
      json::field("startAfterId", &GhlMeta::start_after_id), json::field("startAfter", &GhlMeta::start_after));
}

}  // namespace kz::ghl
