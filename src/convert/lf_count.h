#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/byte_class.h"

namespace mojiyose {

/// The eight bytes of a 64-bit word, tested all at once (here and in
/// change_finder.cc).
namespace word_bytes {
constexpr uint64_t LOW7 = 0x7F7F7F7F7F7F7F7FULL, HIGH = ~LOW7, ONES = 0x0101010101010101ULL;

/// The top bit of each byte of `w` that is zero, and no other bit: the top
/// bit of ((b & 0x7F) + 0x7F) | b is clear exactly where b is zero (no carry
/// crosses a byte).
inline uint64_t zero_bytes(uint64_t w) {
  return ~(((w & LOW7) + LOW7) | w) & HIGH;
}

/// The bits of `top` (top bits of bytes only) counted: shifted down to one a
/// byte, the multiplication sums the eight bytes into the top one (x86-64
/// has no population count instruction before POPCNT, which the build does
/// not assume: __builtin_popcountll would be a call).
inline std::size_t count_top_bits(uint64_t top) {
  return static_cast<std::size_t>(((top >> 7) * ONES) >> 56);
}

/// The eight bytes at `p`, as a word.
inline uint64_t word_at(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}
}  // namespace word_bytes

/// The LFs among the `n` bytes at `p`. Where the compiler has vectors (GCC
/// and Clang: SSE2 on x86-64, NEON on arm64, both always there), sixteen
/// bytes at a time: each byte that is a LF compares to all ones, which taken
/// from a byte counter adds one; a counter holds at most 255, so the lanes are
/// summed every 255 vectors. Elsewhere, and for the bytes after the last
/// whole vector, eight at a time in a word.
inline std::size_t count_lf(const uint8_t* p, std::size_t n) {
  using namespace word_bytes;
  std::size_t c = 0, i = 0;
#if defined(__GNUC__)
  using Bytes16 = uint8_t __attribute__((vector_size(16)));
  constexpr std::size_t LANES = 16, COUNTER_MAX = 255;
  const Bytes16 lfs = {LF, LF, LF, LF, LF, LF, LF, LF, LF, LF, LF, LF, LF, LF, LF, LF};
  while (i + LANES <= n) {
    Bytes16 counts = {};
    const std::size_t run = (n - i) / LANES < COUNTER_MAX ? (n - i) / LANES : COUNTER_MAX;
    for (std::size_t k = 0; k < run; ++k, i += LANES) {
      Bytes16 v;
      std::memcpy(&v, p + i, LANES);
      counts -= reinterpret_cast<Bytes16>(v == lfs);
    }
    // The sixteen counters, in two words, summed in pairs to 16-bit lanes
    // (at most 510 each) and then the four lanes of each word into its top.
    uint64_t halves[2];
    std::memcpy(halves, &counts, LANES);
    constexpr uint64_t EVEN = 0x00FF00FF00FF00FFULL, LANES16 = 0x0001000100010001ULL;
    for (const uint64_t h : halves) {
      const uint64_t pairs = (h & EVEN) + ((h >> 8) & EVEN);
      c += static_cast<std::size_t>((pairs * LANES16) >> 48);
    }
  }
#endif
  constexpr uint64_t LFS = LF * ONES;
  for (; i + 8 <= n; i += 8) c += count_top_bits(zero_bytes(word_at(p + i) ^ LFS));
  for (; i < n; ++i) c += p[i] == LF;
  return c;
}

}  // namespace mojiyose
