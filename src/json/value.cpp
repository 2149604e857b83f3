/*
 * Compares numbers, turns members collected in document order into an object with sorted, unique
 * keys, and looks up a member by key. Value::object runs normalize_object before storing the
 * members, and find depends on that sorted order for its binary search.
 */
#include "json/value.hpp"

#include <algorithm>

namespace kz::json {

// Numbers of different forms never compare equal, so an integer read as U64 differs from the same
// value read as F64.
bool Number::operator==(const Number& o) const {
  if (form != o.form) return false;
  switch (form) {
    case Form::U64: return u == o.u;
    case Form::I64: return i == o.i;
    case Form::F64: return f == o.f;
  }
  return false;
}

void normalize_object(Object& members) {
  // A stable sort keeps document order among equal keys; the last one wins.
  // Most objects are short, and an insertion sort needs no buffer for them.
  auto before = [](const Member& a, const Member& b) { return a.first < b.first; };
  if (members.size() <= 16) {
    for (std::size_t i = 1; i < members.size(); ++i) {
      if (!before(members[i], members[i - 1])) continue;
      Member m = std::move(members[i]);
      std::size_t j = i;
      for (; j > 0 && before(m, members[j - 1]); --j) members[j] = std::move(members[j - 1]);
      members[j] = std::move(m);
    }
  } else {
    std::stable_sort(members.begin(), members.end(), before);
  }
  // Compaction keeps a member only when the next one has another key. With the stable sort, the
  // last of equal keys survives. Example: a=1, b=2, a=3 sorts to a=1, a=3, b=2, and keeps a=3 and
  // b=2 (out ends at 2).
  if (members.size() < 2) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    if (out != i) members[out] = std::move(members[i]);
    ++out;
  }
  members.resize(out);
}

Value Value::object(Object members) {
  normalize_object(members);
  return Value(ObjectTag{}, std::move(members));
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& o = as_object();
  // Binary search over the members sorted by key; a key sorting past the end, or landing on
  // another key, is absent.
  auto it = std::lower_bound(o.begin(), o.end(), key,
                             [](const Member& m, std::string_view k) { return std::string_view(m.first) < k; });
  if (it == o.end() || it->first != key) return nullptr;
  return &it->second;
}

}  // namespace kz::json
