#include "ghl/services/conversations/clock_hex.hpp"

#include <cstdint>

namespace kz::ghl {

std::string epoch_nanos_hex(std::chrono::system_clock::time_point now) {
  auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
  // The clock's own count is signed 64-bit, so an unsigned 64-bit one holds
  // every reading from the epoch on.
  std::uint64_t n = nanos > 0 ? static_cast<std::uint64_t>(nanos) : 0;
  static constexpr char kDigits[] = "0123456789abcdef";
  char buf[16];
  std::size_t k = 0;
  do {
    buf[k++] = kDigits[n & 0xF];
    n >>= 4;
  } while (n);
  std::string out;
  while (k) out += buf[--k];
  return out;
}

}  // namespace kz::ghl
