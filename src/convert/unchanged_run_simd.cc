// The 64-bytes-at-a-time kernels. Each vector width only computes the byte masks
// of a block; finding where characters start, where the run stops and how many
// pieces it holds is the same 64-bit arithmetic for all of them.

#include <cstring>

#include "convert/byte_class.h"
#include "convert/unchanged_run.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define MOJIYOSE_X86 1
#endif

namespace mojiyose {
namespace {

constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t CTRL_Z = 0x1A;

/// One bit per byte of a 64-byte block.
struct BlockMasks {
  uint64_t cr, lf, ctrl_z;
  uint64_t lead;      ///< lead-class bytes, wherever they stand
  uint64_t kana;      ///< half-width katakana of the plain kana table
  uint64_t b81, b82;  ///< the lead bytes that have conversions
  uint64_t t81, t82;  ///< second bytes that may make a converted character with them
};

/// The second bytes that convert after `row` (0x81 or 0x82), as the range they
/// lie in and as a bitmap over the 128 codes from `base`.
struct TrailSet {
  uint8_t min = 0xFF, max = 0;
  uint8_t base = 0;
  uint8_t bitmap[16] = {};
};

constexpr TrailSet trail_set(const std::array<uint8_t, 256>& row) {
  TrailSet set;
  for (int t = 0; t < 256; ++t) {
    if (row[t] == 0) continue;
    if (t < set.min) set.min = static_cast<uint8_t>(t);
    if (t > set.max) set.max = static_cast<uint8_t>(t);
  }
  set.base = static_cast<uint8_t>(set.min & ~7);
  for (int t = set.min; t <= set.max; ++t) {
    if (row[t] != 0) {
      const int o = t - set.base;
      set.bitmap[o >> 3] = static_cast<uint8_t>(set.bitmap[o >> 3] | 1 << (o & 7));
    }
  }
  return set;
}

constexpr TrailSet TRAILS_81 = trail_set(CONVERSION_LOOKUP.narrow_81);
constexpr TrailSet TRAILS_82 = trail_set(CONVERSION_LOOKUP.narrow_82);
static_assert(TRAILS_81.max - TRAILS_81.base < 128 && TRAILS_82.max - TRAILS_82.base < 128,
              "the bitmaps hold 128 codes");

/// The range of half-width katakana; the kana table fills it but for the
/// long-vowel mark ｰ, which stays as it is.
constexpr uint8_t KANA_MIN = 0xA6;
constexpr uint8_t KANA_MAX = 0xDD;
constexpr uint8_t LONG_VOWEL_MARK = 0xB0;
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const bool in_range = b >= KANA_MIN && b <= KANA_MAX && b != LONG_VOWEL_MARK;
    if (in_range != (CONVERSION_LOOKUP.byte_class[b] == ByteClass::Kana)) return false;
  }
  return true;
}());

constexpr uint64_t EVEN_BITS = 0x5555555555555555ULL;

inline int lowest(uint64_t m) {
  return __builtin_ctzll(m);
}
inline int highest(uint64_t m) {
  return 63 - __builtin_clzll(m);
}
inline int count(uint64_t m) {
  return __builtin_popcountll(m);
}
/// Bits 0..n-1.
inline uint64_t below(int n) {
  return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

/// Counts the pieces of the bytes of a block in `range` (bits from 0 up): every
/// CR in it is followed by a LF, so it is dropped, and every LF ends a line.
inline void count_pieces(const BlockMasks& m, uint64_t range, PieceCounter& pieces) {
  const uint64_t lf = m.lf & range;
  const uint64_t delivered = range & ~m.cr;
  if (lf == 0) {
    pieces.add_run(count(delivered));
    return;
  }
  pieces.add_line(count(delivered & below(lowest(lf) + 1)));
  pieces.pieces += count(lf) - 1;
  pieces.fill = count(delivered & ~below(highest(lf) + 1));
}

struct BlockRun {
  std::size_t length;
  bool stopped;  ///< ended at a byte that needs the full rules, not near the end of the text
};

#ifdef MOJIYOSE_X86

namespace sse2 {

uint64_t bits(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(a))) |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(b))) << 16 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(c))) << 32 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(d))) << 48;
}
__m128i in_range(__m128i x, uint8_t lo, uint8_t hi) {
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
}
__m128i equal(__m128i x, uint8_t v) {
  return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v)));
}
inline BlockMasks load_masks(const uint8_t* p) {
  __m128i v[4];
  for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
  __m128i r[9][4];
  for (int k = 0; k < 4; ++k) {
    r[0][k] = equal(v[k], CR);
    r[1][k] = equal(v[k], LF);
    r[2][k] = equal(v[k], CTRL_Z);
    r[3][k] = _mm_or_si128(in_range(v[k], 0x81, 0x9F), in_range(v[k], 0xE0, 0xFC));
    r[4][k] = _mm_andnot_si128(equal(v[k], LONG_VOWEL_MARK), in_range(v[k], KANA_MIN, KANA_MAX));
    r[5][k] = equal(v[k], 0x81);
    r[6][k] = equal(v[k], 0x82);
    // Without a byte shuffle the second bytes are taken by range: a few more
    // characters go through the full rules, which give them back unchanged.
    r[7][k] = in_range(v[k], TRAILS_81.min, TRAILS_81.max);
    r[8][k] = in_range(v[k], TRAILS_82.min, TRAILS_82.max);
  }
  uint64_t out[9];
  for (int j = 0; j < 9; ++j) out[j] = bits(r[j][0], r[j][1], r[j][2], r[j][3]);
  return {out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7], out[8]};
}

#include "convert/unchanged_run_blocks.inc"

}  // namespace sse2

// Everything defined from here to the end of the AVX2 namespace may use AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

inline uint64_t bits(__m256i a, __m256i b) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(a))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}
inline __m256i in_range(__m256i x, uint8_t lo, uint8_t hi) {
  const __m256i d = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(lo)));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(d, _mm256_set1_epi8(static_cast<char>(hi - lo))), d);
}
inline __m256i equal(__m256i x, uint8_t v) {
  return _mm256_cmpeq_epi8(x, _mm256_set1_epi8(static_cast<char>(v)));
}
/// Bytes whose code lies in `set`, looked up in its bitmap.
inline __m256i in_set(__m256i x, const TrailSet& set) {
  const __m256i offset = _mm256_sub_epi8(x, _mm256_set1_epi8(static_cast<char>(set.base)));
  const __m128i table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(set.bitmap));
  const __m256i bitmap = _mm256_broadcastsi128_si256(table);
  const __m256i bit_of =
      _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16,
                       32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
  const __m256i index = _mm256_and_si256(_mm256_srli_epi16(offset, 3), _mm256_set1_epi8(0x0F));
  const __m256i bit = _mm256_shuffle_epi8(bit_of, _mm256_and_si256(offset, _mm256_set1_epi8(7)));
  const __m256i hit = _mm256_and_si256(_mm256_shuffle_epi8(bitmap, index), bit);
  return _mm256_and_si256(_mm256_cmpeq_epi8(hit, bit), in_range(x, set.min, set.max));
}
inline __m256i kana(__m256i x) {
  return _mm256_andnot_si256(equal(x, LONG_VOWEL_MARK), in_range(x, KANA_MIN, KANA_MAX));
}
inline BlockMasks load_masks(const uint8_t* p) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return {
      bits(equal(a, CR), equal(b, CR)),
      bits(equal(a, LF), equal(b, LF)),
      bits(equal(a, CTRL_Z), equal(b, CTRL_Z)),
      bits(_mm256_or_si256(in_range(a, 0x81, 0x9F), in_range(a, 0xE0, 0xFC)),
           _mm256_or_si256(in_range(b, 0x81, 0x9F), in_range(b, 0xE0, 0xFC))),
      bits(kana(a), kana(b)),
      bits(equal(a, 0x81), equal(b, 0x81)),
      bits(equal(a, 0x82), equal(b, 0x82)),
      bits(in_set(a, TRAILS_81), in_set(b, TRAILS_81)),
      bits(in_set(a, TRAILS_82), in_set(b, TRAILS_82)),
  };
}

#include "convert/unchanged_run_blocks.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#endif  // MOJIYOSE_X86

}  // namespace

#ifdef MOJIYOSE_X86

std::size_t unchanged_run_sse2(const uint8_t* text, std::size_t n, PieceCounter& pieces) {
  const BlockRun run = sse2::run_blocks(text, n, pieces);
  if (run.stopped) return run.length;
  return run.length + unchanged_run_scalar(text + run.length, n - run.length, pieces);
}

std::size_t unchanged_run_avx2(const uint8_t* text, std::size_t n, PieceCounter& pieces) {
  const BlockRun run = avx2::run_blocks(text, n, pieces);
  if (run.stopped) return run.length;
  return run.length + unchanged_run_scalar(text + run.length, n - run.length, pieces);
}

bool unchanged_run_kernel_supported(const char* name) {
  if (std::strcmp(name, "avx2") == 0) return __builtin_cpu_supports("avx2");
  return std::strcmp(name, "sse2") == 0 || std::strcmp(name, "scalar") == 0;
}

UnchangedRunKernel best_unchanged_run_kernel() {
  return __builtin_cpu_supports("avx2") ? unchanged_run_avx2 : unchanged_run_sse2;
}

#else

std::size_t unchanged_run_sse2(const uint8_t* text, std::size_t n, PieceCounter& pieces) {
  return unchanged_run_scalar(text, n, pieces);
}
std::size_t unchanged_run_avx2(const uint8_t* text, std::size_t n, PieceCounter& pieces) {
  return unchanged_run_scalar(text, n, pieces);
}
bool unchanged_run_kernel_supported(const char* name) {
  return std::strcmp(name, "scalar") == 0;
}
UnchangedRunKernel best_unchanged_run_kernel() {
  return unchanged_run_scalar;
}

#endif

}  // namespace mojiyose
