#pragma once

// Counts every allocation of the benchmark program, its libraries' included: how many, how many
// bytes, and the bytes held now and at most since the last reset. Include it in one source file
// of a program only: it replaces the global operator new and delete.

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kestrel::bench {

inline std::atomic<std::uint64_t> gAllocations{0}, gBytes{0};
inline std::atomic<std::int64_t> gLive{0}, gPeak{0};

inline void ResetPeak() { gPeak = gLive.load(); }

}  // namespace kestrel::bench

// GCC cannot see that these operators pair malloc with free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  using namespace kestrel::bench;
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  gBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) {
    const auto usable = static_cast<std::int64_t>(malloc_usable_size(p));
    const auto held = gLive.fetch_add(usable) + usable;
    for (std::int64_t peak = gPeak; held > peak && !gPeak.compare_exchange_weak(peak, held);) {
    }
    return p;
  }
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  if (p) kestrel::bench::gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
