// Any input: the reader, the record reader and the value tree must fail
// cleanly or succeed, never crash or read out of bounds; what the value tree
// writes must read back to the same tree. The lenient date reader takes the
// input as a text and as a parsed value, and must not overflow either way; a
// date text it reads lies within years 1 to 9999.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/json.hpp"
#include "json/lenient.hpp"

namespace {
struct Fuzzed {
  std::string id;
  std::optional<std::int64_t> n;
  std::optional<double> f;
  std::optional<std::vector<std::string>> list;
  std::optional<kz::json::Value> any;
};
constexpr auto describe(kz::json::tag<Fuzzed>) {
  using namespace kz::json;
  return record<Fuzzed>("Fuzzed", field("id", &Fuzzed::id), field("n", &Fuzzed::n), field("f", &Fuzzed::f),
                        field("list", &Fuzzed::list), field("any", &Fuzzed::any));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto v = kz::json::parse(text);
  if (v.ok()) {
    std::string written = kz::json::to_json(*v);
    auto again = kz::json::parse(written);
    if (!again.ok() || kz::json::to_json(*again) != written) std::abort();
    (void)kz::json::from_value<Fuzzed>(*v);
    (void)kz::json::lenient_timestamp_ms(*v);
  }
  // 0001-01-01T00:00:00.000Z and 9999-12-31T23:59:60.999Z (a leap second).
  constexpr std::int64_t kFirst = -62135596800000, kLast = 253402300800999;
  auto when = kz::json::timestamp_from_text(text);
  if (when && !kz::json::parse_integer_text(text) && (*when < kFirst || *when > kLast)) std::abort();
  auto r = kz::json::decode<Fuzzed>(text);
  if (r.ok()) (void)kz::json::to_json(*r);
  return 0;
}
