#pragma once
// Counts the bytes held on the heap through the global operator new and
// delete of this program, so a benchmark can print its peak beside an
// input's size. Only allocations made on threads that opted in are counted
// (a fake server's threads in the same process are left out); a counted
// block is uncounted when freed, on whatever thread. Include in exactly one
// source file of a benchmark.

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace kz::bench {

inline std::atomic<std::size_t> g_live{0};
inline std::atomic<std::size_t> g_peak{0};
inline thread_local bool t_counted = false;  // a benchmark opts its own thread in

// Every block carries a header: its size, or 0 when it was not counted.
inline constexpr std::size_t kHeader = alignof(std::max_align_t);

// Kept out of line: inlined into a caller, GCC at -O3 follows the header
// arithmetic back into the caller's object and warns of bounds and
// mismatched frees that are not there.
[[gnu::noinline]] inline void* allocate(std::size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) return nullptr;
  std::size_t counted = t_counted ? n : 0;
  *reinterpret_cast<std::size_t*>(p) = counted;
  if (counted) {
    std::size_t now = g_live.fetch_add(counted) + counted;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
  }
  return p + kHeader;
}
[[gnu::noinline]] inline void release(void* q) {
  if (!q) return;
  auto* p = static_cast<unsigned char*>(q) - kHeader;
  if (std::size_t counted = *reinterpret_cast<std::size_t*>(p)) g_live.fetch_sub(counted);
  std::free(p);
}

// Starts a measurement: the peak from here on, above what is held now.
struct PeakMeter {
  std::size_t base = g_live.load();
  PeakMeter() { g_peak.store(base); }
  std::size_t extra() const { return g_peak.load() - base; }
};

}  // namespace kz::bench

void* operator new(std::size_t n) {
  if (void* p = kz::bench::allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return kz::bench::allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return kz::bench::allocate(n); }
void operator delete(void* p) noexcept { kz::bench::release(p); }
void operator delete[](void* p) noexcept { kz::bench::release(p); }
void operator delete(void* p, std::size_t) noexcept { kz::bench::release(p); }
void operator delete[](void* p, std::size_t) noexcept { kz::bench::release(p); }
