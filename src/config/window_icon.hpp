#pragma once
// The default window icon, drawn at build time (packaging/make_icons.cpp).

#include <cstddef>
#include <cstdint>

namespace kz::config {

inline constexpr int kWindowIconSize = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSize * kWindowIconSize * 4;
extern const std::uint8_t kWindowIcon[kWindowIconBytes];

}  // namespace kz::config
