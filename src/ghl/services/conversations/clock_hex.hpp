#pragma once
// The wall clock as a short unique-enough text, for made-up e-mail ids and
// multipart boundaries.

#include <chrono>
#include <string>

namespace kz::ghl {

// Nanoseconds since the Unix epoch in lower-case hex without leading zeros;
// "0" for a clock before the epoch.
std::string epoch_nanos_hex(std::chrono::system_clock::time_point now);

}  // namespace kz::ghl
