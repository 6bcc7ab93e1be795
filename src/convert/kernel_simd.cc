// The SIMD kernels, which look at the text in 64-byte vector blocks, and
// their piece count functions. Each vector width computes only the byte masks
// of a vector block (load_masks, lf_bits) and the LFs of 256 bytes (lf_group);
// finding where characters start, which stops to convert and how many pieces
// the text a kernel consumed holds is the same 64-bit arithmetic for all
// widths (kernel_vector_blocks.inc).

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel.h"
#include "convert/kernel_tables.h"
#include "convert/kernel_vector.h"
#include "convert/utf8_class.h"

// MOJIYOSE_X86: the SSE2 kernels, on x86-64, and in a WebAssembly build with
// SIMD128, where emscripten's <emmintrin.h> turns the SSE2 intrinsics into
// SIMD128 instructions; MOJIYOSE_AVX2: the AVX2 kernels, x86-64 only.
#if defined(__x86_64__)
#include <immintrin.h>
#define MOJIYOSE_X86 1
#define MOJIYOSE_AVX2 1
#elif defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__)
#include <emmintrin.h>
#define MOJIYOSE_X86 1
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#define MOJIYOSE_NEON 1
#endif

namespace mojiyose {
namespace {
#ifdef MOJIYOSE_X86

namespace sse2 {

uint64_t bits(const __m128i (&v)[4]) {
  return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[0]))) |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[1]))) << 16 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[2]))) << 32 |
         static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(v[3]))) << 48;
}
__m128i in_range(__m128i x, uint8_t lo, uint8_t hi) {
  const __m128i d = _mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
}
__m128i equal(__m128i x, uint8_t v) {
  return _mm_cmpeq_epi8(x, _mm_set1_epi8(static_cast<char>(v)));
}
/// The first 16 bytes of a table's splat.
__m128i vector(const Splat& s) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(s.bytes));
}
/// x - lo, as unsigned, is at most `span`.
__m128i within(__m128i x, const Splat& lo, const Splat& span) {
  const __m128i d = _mm_sub_epi8(x, vector(lo));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, vector(span)), d);
}

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
[[gnu::always_inline]] inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before,
                                                    const KernelTables& t) {
  __m128i v[4], after[4], stops[4], lf[4];
  __m128i any_high = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    after[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    const __m128i prior = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + 16 * k));
    any_high = _mm_or_si128(any_high, v[k]);
    lf[k] = equal(v[k], LF);
    const __m128i lone_cr = _mm_andnot_si128(equal(after[k], LF), equal(v[k], CR));
    const __m128i lone_lf = _mm_andnot_si128(equal(prior, CR), lf[k]);
    stops[k] = _mm_or_si128(_mm_or_si128(lone_cr, lone_lf), equal(v[k], CTRL_Z));
  }
  if (_mm_movemask_epi8(any_high) == 0) return {0, bits(stops), bits(lf), 0};
  __m128i lead[4];
  for (int k = 0; k < 4; ++k) {
    lead[k] =
        _mm_or_si128(in_range(v[k], LEAD1_MIN, LEAD1_MAX), in_range(v[k], LEAD2_MIN, LEAD2_MAX));
    const __m128i kana = _mm_andnot_si128(_mm_cmpeq_epi8(v[k], vector(t.kana_hole)),
                                          within(v[k], t.kana_min, t.kana_span));
    // Without a byte shuffle the second bytes are taken by range: a few more
    // characters become stops, and stop_code finds that they stay as they are.
    const __m128i c81 = _mm_and_si128(equal(v[k], NARROW_LEAD_81),
                                      within(after[k], t.trails_81.min, t.trails_81.span));
    const __m128i c82 = _mm_and_si128(equal(v[k], NARROW_LEAD_82),
                                      within(after[k], t.trails_82.min, t.trails_82.span));
    // A control byte after a lead byte, taken as any byte up to CONTROL_MAX.
    const __m128i control_after =
        _mm_cmpeq_epi8(_mm_min_epu8(after[k], _mm_set1_epi8(CONTROL_MAX)), after[k]);
    const __m128i lead_stops =
        _mm_or_si128(_mm_or_si128(c81, c82), _mm_and_si128(lead[k], control_after));
    stops[k] = _mm_or_si128(stops[k], _mm_or_si128(kana, lead_stops));
  }
  return {bits(lead), bits(stops), bits(lf), 0};
}

/// Needs 66 bytes at `p`.
[[gnu::always_inline]] inline Utf8Masks utf8_masks(const uint8_t* p) {
  __m128i firsts[4], others[4], control[4], cr[4], lf[4], ctrl_z[4];
  const __m128i control_max = _mm_set1_epi8(CONTROL_MAX);
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 1));
    const __m128i a2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k + 2));
    const __m128i is_a = equal(v, UTF8_OTHER_A.b[0]);
    const __m128i is_b = equal(v, UTF8_OTHER_B.b[0]);
    const __m128i a = _mm_and_si128(
        is_a, _mm_and_si128(equal(a1, UTF8_OTHER_A.b[1]), equal(a2, UTF8_OTHER_A.b[2])));
    const __m128i b = _mm_and_si128(
        is_b, _mm_and_si128(equal(a1, UTF8_OTHER_B.b[1]), equal(a2, UTF8_OTHER_B.b[2])));
    const __m128i mark =
        _mm_and_si128(equal(a1, utf8::VOICING.b[1]),
                      equal(_mm_or_si128(a2, _mm_set1_epi8(1)), utf8::SEMI_VOICING.b[2]));
    firsts[k] = _mm_or_si128(_mm_andnot_si128(mark, equal(v, utf8::FIRST_EF)), _mm_or_si128(a, b));
    others[k] = _mm_or_si128(is_a, is_b);
    control[k] = _mm_cmpeq_epi8(_mm_min_epu8(v, control_max), v);
    cr[k] = equal(v, CR);
    lf[k] = equal(v, LF);
    ctrl_z[k] = equal(v, CTRL_Z);
  }
  return {bits(firsts), bits(others), bits(control), bits(cr), bits(lf), bits(ctrl_z)};
}

/// The LFs of the 64 bytes at `p`.
inline uint64_t lf_bits(const uint8_t* p) {
  __m128i lf[4];
  for (int k = 0; k < 4; ++k) {
    lf[k] = equal(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), LF);
  }
  return bits(lf);
}

/// LFs counted in the byte lanes of a vector (lf_group), and how many groups
/// of 256 bytes they may hold before they are summed (lf_total): each lane
/// takes 16 bytes of a group.
using LfLanes = __m128i;
constexpr int LF_GROUPS_MAX = 15;
inline LfLanes lf_lanes() {
  return _mm_setzero_si128();
}
/// Adds the LFs of the 256 bytes at `p` to `lanes`; whether there was one.
inline bool lf_group(const uint8_t* p, LfLanes& lanes) {
  __m128i sum = _mm_setzero_si128();
  for (int k = 0; k < 16; ++k) {
    sum =
        _mm_sub_epi8(sum, equal(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), LF));
  }
  lanes = _mm_add_epi8(lanes, sum);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(sum, _mm_setzero_si128())) != 0xFFFF;
}
/// The LFs in `lanes`, which it empties.
inline uint64_t lf_total(LfLanes& lanes) {
  const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
  lanes = _mm_setzero_si128();
  return static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(sums, 8)));
}

/// SSE2 has no byte shuffle: its vector blocks are converted stop by stop.
constexpr bool DENSE = false;
constexpr int DENSE_MIN = 4;
inline uint8_t* convert_dense(const uint8_t*, uint64_t, int, uint64_t&, uint8_t* o,
                              const KernelTables&) {
  return o;
}
inline bool has_odd_pair(const uint8_t*, const KernelTables&) {
  return false;
}

/// Copies the 64 bytes at `from` to `o`.
inline void copy_block(uint8_t* o, const uint8_t* from) {
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * k),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16 * k)));
  }
}

/// SSE2 has no byte shuffle: the katakana of UTF-8 text are converted stop by stop.
constexpr bool UTF8_DENSE = false;
[[maybe_unused]] inline bool convert_kana_block(const uint8_t*, uint64_t, uint64_t, int, uint8_t*&,
                                                int&, const KernelTables&) {
  return false;
}

#include "convert/kernel_vector_blocks.inc"
// The UTF-8 loop uses the names of the Shift_JIS one.
#include "convert/kernel_utf8_blocks.inc"

}  // namespace sse2

#ifdef MOJIYOSE_AVX2
// Everything defined from here to the end of the AVX2 namespace may use AVX2,
// and POPCNT, which every processor with AVX2 has: without it, each count of
// a mask's bits is a call into the compiler's runtime library.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2,popcnt"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2,popcnt")
#endif

namespace avx2 {

// Bytes repeated over a vector (Splat, kernel_tables.h) are kept in memory,
// so that they are operands of the instructions rather than registers of
// their own.
constexpr Splat BIT_OF = [] {
  Splat s{};
  for (int k = 0; k < 32; ++k) s.bytes[k] = static_cast<uint8_t>(1 << (k % 8));
  return s;
}();
constexpr Splat K_CR = splat(CR), K_LF = splat(LF), K_CTRL_Z = splat(CTRL_Z);
constexpr Splat K_CONTROL_MAX = splat(CONTROL_MAX);
constexpr Splat K_81 = splat(NARROW_LEAD_81), K_82 = splat(NARROW_LEAD_82);
static_assert(NARROW_LEAD_81 == LEAD1_MIN, "K_81 is also the start of the first lead range");
constexpr Splat K_LEAD2 = splat(LEAD2_MIN);
constexpr Splat K_LEAD1_SPAN = splat(LEAD1_MAX - LEAD1_MIN);
constexpr Splat K_LEAD2_SPAN = splat(LEAD2_MAX - LEAD2_MIN);
constexpr Splat K_TRAIL = splat(TRAIL_BASE);
constexpr Splat K_0F = splat(0x0F), K_07 = splat(0x07), K_80 = splat(0x80);

inline __m256i k(const Splat& s) {
  __m256i v = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.bytes));
  // Hides the value from the optimizer, which would otherwise rebuild the
  // constant from an immediate (three instructions) at every use.
  __asm__("" : "+x"(v));
  return v;
}
inline uint64_t bits(__m256i a, __m256i b) {
  return static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(a))) |
         static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(b))) << 32;
}
/// x - lo, as unsigned, is at most `span`.
inline __m256i within(__m256i x, const Splat& lo, const Splat& span) {
  const __m256i d = _mm256_sub_epi8(x, k(lo));
  return _mm256_cmpeq_epi8(_mm256_min_epu8(d, k(span)), d);
}

struct Half {
  __m256i lead, stops, lf, left;
};

/// The control bytes of 32 bytes `v`, with the bytes `after` and `prior` them.
inline void control_half(Half& h, __m256i v, __m256i after, __m256i prior) {
  h.lf = _mm256_cmpeq_epi8(v, k(K_LF));
  const __m256i lone_cr =
      _mm256_andnot_si256(_mm256_cmpeq_epi8(after, k(K_LF)), _mm256_cmpeq_epi8(v, k(K_CR)));
  const __m256i lone_lf = _mm256_andnot_si256(_mm256_cmpeq_epi8(prior, k(K_CR)), h.lf);
  h.stops = _mm256_or_si256(_mm256_or_si256(lone_cr, lone_lf), _mm256_cmpeq_epi8(v, k(K_CTRL_Z)));
  h.left = h.stops;
}

/// The bytes of the katakana range of `t` among 32 bytes `v`.
inline __m256i kana_bytes(__m256i v, const KernelTables& t) {
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(v, k(t.kana_hole)),
                             within(v, t.kana_min, t.kana_span));
}

/// The bytes NARROW_LEAD_81 and NARROW_LEAD_82 among 32 bytes `v` whose byte
/// `after` makes a character that becomes one byte.
inline __m256i narrowing_leads(__m256i v, __m256i after, const KernelTables& t) {
  // Whether the byte after is in the bitmap of second bytes that convert,
  // looked up for both narrowing lead bytes at once. An index with its top bit set looks
  // up nothing, so bytes outside the 128 codes of the bitmaps never match.
  const __m256i offset = _mm256_sub_epi8(after, k(K_TRAIL));
  const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(offset, 3), k(K_0F)),
                                        _mm256_and_si256(offset, k(K_80)));
  const __m256i bit = _mm256_shuffle_epi8(k(BIT_OF), _mm256_and_si256(offset, k(K_07)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i miss81 = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_shuffle_epi8(k(t.trails_81.bitmap), index), bit), zero);
  const __m256i miss82 = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_shuffle_epi8(k(t.trails_82.bitmap), index), bit), zero);
  return _mm256_or_si256(_mm256_andnot_si256(miss81, _mm256_cmpeq_epi8(v, k(K_81))),
                         _mm256_andnot_si256(miss82, _mm256_cmpeq_epi8(v, k(K_82))));
}

inline void high_half(Half& h, __m256i v, __m256i after, const KernelTables& t) {
  h.lead = _mm256_or_si256(within(v, K_81, K_LEAD1_SPAN), within(v, K_LEAD2, K_LEAD2_SPAN));
  const __m256i kana = kana_bytes(v, t);
  const __m256i converts = narrowing_leads(v, after, t);
  // A control byte after a lead byte, taken as any byte up to CONTROL_MAX.
  const __m256i control_after = _mm256_cmpeq_epi8(_mm256_min_epu8(after, k(K_CONTROL_MAX)), after);
  const __m256i lead_left = _mm256_and_si256(h.lead, control_after);
  h.stops = _mm256_or_si256(h.stops, _mm256_or_si256(kana, _mm256_or_si256(converts, lead_left)));
  h.left = _mm256_or_si256(h.left, lead_left);
}

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
[[gnu::always_inline]] inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before,
                                                    const KernelTables& t) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i a_after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i b_after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
  Half x, y;
  control_half(x, a, a_after, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before)));
  control_half(y, b, b_after, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(before + 32)));
  if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) == 0) {
    const uint64_t stops = bits(x.stops, y.stops);
    return {0, stops, bits(x.lf, y.lf), stops};
  }
  high_half(x, a, a_after, t);
  high_half(y, b, b_after, t);
  return {bits(x.lead, y.lead), bits(x.stops, y.stops), bits(x.lf, y.lf), bits(x.left, y.left)};
}

#include "convert/kernel_dense_avx2.inc"

inline __m256i load32(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

/// The LFs of the 64 bytes at `p`.
inline uint64_t lf_bits(const uint8_t* p) {
  const __m256i a = load32(p);
  const __m256i b = load32(p + 32);
  return bits(_mm256_cmpeq_epi8(a, k(K_LF)), _mm256_cmpeq_epi8(b, k(K_LF)));
}

/// LFs counted in the byte lanes of a vector, as for SSE2: each lane takes
/// 8 bytes of a group.
using LfLanes = __m256i;
constexpr int LF_GROUPS_MAX = 31;
inline LfLanes lf_lanes() {
  return _mm256_setzero_si256();
}
inline bool lf_group(const uint8_t* p, LfLanes& lanes) {
  __m256i e[8];
  for (int j = 0; j < 8; ++j) e[j] = _mm256_cmpeq_epi8(load32(p + 32 * j), k(K_LF));
  const __m256i sum =
      _mm256_add_epi8(_mm256_add_epi8(_mm256_add_epi8(e[0], e[1]), _mm256_add_epi8(e[2], e[3])),
                      _mm256_add_epi8(_mm256_add_epi8(e[4], e[5]), _mm256_add_epi8(e[6], e[7])));
  lanes = _mm256_sub_epi8(lanes, sum);
  return _mm256_testz_si256(sum, sum) == 0;
}
inline uint64_t lf_total(LfLanes& lanes) {
  const __m256i sums = _mm256_sad_epu8(lanes, _mm256_setzero_si256());
  lanes = _mm256_setzero_si256();
  const __m128i half =
      _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
  return static_cast<uint64_t>(_mm_cvtsi128_si64(half)) +
         static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(half, 8)));
}

/// Copies the 64 bytes at `from` to `o`.
inline void copy_block(uint8_t* o, const uint8_t* from) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + 32));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), a);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), b);
}

#include "convert/kernel_vector_blocks.inc"

constexpr Splat K_EF = splat(utf8::FIRST_EF);
constexpr Splat K_MARK_1 = splat(utf8::VOICING.b[1]), K_MARK_2 = splat(utf8::SEMI_VOICING.b[2]);
constexpr Splat K_01 = splat(1);
constexpr Splat K_A0 = splat(UTF8_OTHER_A.b[0]), K_A1 = splat(UTF8_OTHER_A.b[1]),
                K_A2 = splat(UTF8_OTHER_A.b[2]);
constexpr Splat K_B0 = splat(UTF8_OTHER_B.b[0]), K_B1 = splat(UTF8_OTHER_B.b[1]),
                K_B2 = splat(UTF8_OTHER_B.b[2]);

inline __m256i load(const uint8_t* at) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

struct Utf8Half {
  __m256i firsts, others, control, cr, lf, ctrl_z;
};

/// The masks of 32 bytes at `p`.
inline Utf8Half utf8_half(const uint8_t* p) {
  const __m256i v = load(p), a1 = load(p + 1), a2 = load(p + 2);
  const __m256i is_a = _mm256_cmpeq_epi8(v, k(K_A0));
  const __m256i is_b = _mm256_cmpeq_epi8(v, k(K_B0));
  const __m256i a = _mm256_and_si256(
      is_a, _mm256_and_si256(_mm256_cmpeq_epi8(a1, k(K_A1)), _mm256_cmpeq_epi8(a2, k(K_A2))));
  const __m256i b = _mm256_and_si256(
      is_b, _mm256_and_si256(_mm256_cmpeq_epi8(a1, k(K_B1)), _mm256_cmpeq_epi8(a2, k(K_B2))));
  const __m256i mark =
      _mm256_and_si256(_mm256_cmpeq_epi8(a1, k(K_MARK_1)),
                       _mm256_cmpeq_epi8(_mm256_or_si256(a2, k(K_01)), k(K_MARK_2)));
  return {_mm256_or_si256(_mm256_andnot_si256(mark, _mm256_cmpeq_epi8(v, k(K_EF))),
                          _mm256_or_si256(a, b)),
          _mm256_or_si256(is_a, is_b),
          _mm256_cmpeq_epi8(_mm256_min_epu8(v, k(K_CONTROL_MAX)), v),
          _mm256_cmpeq_epi8(v, k(K_CR)),
          _mm256_cmpeq_epi8(v, k(K_LF)),
          _mm256_cmpeq_epi8(v, k(K_CTRL_Z))};
}

/// Needs 66 bytes at `p`.
[[gnu::always_inline]] inline Utf8Masks utf8_masks(const uint8_t* p) {
  const Utf8Half x = utf8_half(p), y = utf8_half(p + 32);
  return {bits(x.firsts, y.firsts), bits(x.others, y.others), bits(x.control, y.control),
          bits(x.cr, y.cr),         bits(x.lf, y.lf),         bits(x.ctrl_z, y.ctrl_z)};
}

#include "convert/kernel_utf8_kana_avx2.inc"

// After the block conversion above, which the loop uses.
#include "convert/kernel_utf8_blocks.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
#endif  // MOJIYOSE_AVX2

#endif  // MOJIYOSE_X86

#ifdef MOJIYOSE_NEON
namespace neon {
#include "convert/kernel_neon.inc"
}  // namespace neon
#endif

}  // namespace

std::size_t ascii_length(const uint8_t* text, std::size_t n) {
  std::size_t i = 0;
#ifdef MOJIYOSE_X86
  const __m128i ctrl_z = _mm_set1_epi8(CTRL_Z);
  for (; i + 64 <= n; i += 64) {
    __m128i stop = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 16 * k));
      stop = _mm_or_si128(stop, _mm_or_si128(v, _mm_cmpeq_epi8(v, ctrl_z)));
    }
    if (_mm_movemask_epi8(stop) != 0) break;
  }
#endif
  while (i < n && text[i] < 0x80 && text[i] != CTRL_Z) ++i;
  return i;
}

#if defined(MOJIYOSE_X86) || defined(MOJIYOSE_NEON)

namespace {

/// The loops of each vector width and reading, for given tables or any.
#ifdef MOJIYOSE_X86
template <const KernelTables* FIXED>
struct Sse2Loops {
  static constexpr RunBlocks run = sse2::run_blocks<FIXED>;
  static constexpr ScanFunction scan = sse2::scan_blocks<FIXED>;
};
#ifdef MOJIYOSE_AVX2
template <const KernelTables* FIXED>
struct Avx2Loops {
  static constexpr RunBlocks run = avx2::run_blocks<FIXED>;
  static constexpr ScanFunction scan = avx2::scan_blocks<FIXED>;
};
#endif  // MOJIYOSE_AVX2
template <const KernelTables* FIXED>
struct Sse2Utf8Loops {
  static constexpr RunBlocks run = sse2::run_blocks_utf8<FIXED>;
  static constexpr ScanFunction scan = sse2::scan_blocks_utf8<FIXED>;
};
#ifdef MOJIYOSE_AVX2
template <const KernelTables* FIXED>
struct Avx2Utf8Loops {
  static constexpr RunBlocks run = avx2::run_blocks_utf8<FIXED>;
  static constexpr ScanFunction scan = avx2::scan_blocks_utf8<FIXED>;
};
#endif  // MOJIYOSE_AVX2
#endif  // MOJIYOSE_X86
#ifdef MOJIYOSE_NEON
template <const KernelTables* FIXED>
struct NeonLoops {
  static constexpr RunBlocks run = neon::run_blocks<FIXED>;
  static constexpr ScanFunction scan = neon::scan_blocks<FIXED>;
};
template <const KernelTables* FIXED>
struct NeonUtf8Loops {
  static constexpr RunBlocks run = neon::run_blocks_utf8<FIXED>;
  static constexpr ScanFunction scan = neon::scan_blocks_utf8<FIXED>;
};
#endif  // MOJIYOSE_NEON

}  // namespace

#ifdef MOJIYOSE_X86
void count_pieces_sse2(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces) {
  sse2::count_consumed(text, n, readable, pieces);
}
#ifdef MOJIYOSE_AVX2
void count_pieces_avx2(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces) {
  avx2::count_consumed(text, n, readable, pieces);
}
#endif  // MOJIYOSE_AVX2

ScanRun scan_sse2(const uint8_t* text, std::size_t n, const KernelTables& tables, bool rest_of_line,
                  LoneLf lone_lf) {
  return tables_scan<Sse2Loops, scan_scalar>(text, n, tables, rest_of_line, lone_lf);
}
#ifdef MOJIYOSE_AVX2
ScanRun scan_avx2(const uint8_t* text, std::size_t n, const KernelTables& tables, bool rest_of_line,
                  LoneLf lone_lf) {
  return tables_scan<Avx2Loops, scan_scalar>(text, n, tables, rest_of_line, lone_lf);
}
#endif  // MOJIYOSE_AVX2
ScanRun scan_sse2_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                       bool rest_of_line, LoneLf lone_lf) {
  return tables_scan<Sse2Utf8Loops, scan_scalar_utf8>(text, n, tables, rest_of_line, lone_lf);
}
#ifdef MOJIYOSE_AVX2
ScanRun scan_avx2_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                       bool rest_of_line, LoneLf lone_lf) {
  return tables_scan<Avx2Utf8Loops, scan_scalar_utf8>(text, n, tables, rest_of_line, lone_lf);
}
#endif  // MOJIYOSE_AVX2

std::size_t kernel_sse2(const uint8_t* text, std::size_t n, OutputSink& out,
                        const KernelTables& tables) {
  return tables_kernel<Sse2Loops, kernel_scalar>(text, n, out, tables);
}

#ifdef MOJIYOSE_AVX2
std::size_t kernel_avx2(const uint8_t* text, std::size_t n, OutputSink& out,
                        const KernelTables& tables) {
  return tables_kernel<Avx2Loops, kernel_scalar>(text, n, out, tables);
}
#endif  // MOJIYOSE_AVX2

std::size_t kernel_sse2_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables) {
  return tables_kernel<Sse2Utf8Loops, kernel_scalar_utf8>(text, n, out, tables);
}

#ifdef MOJIYOSE_AVX2
std::size_t kernel_avx2_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables) {
  return tables_kernel<Avx2Utf8Loops, kernel_scalar_utf8>(text, n, out, tables);
}
#endif  // MOJIYOSE_AVX2
#endif  // MOJIYOSE_X86

#ifdef MOJIYOSE_NEON
void count_pieces_neon(const uint8_t* text, std::size_t n, std::size_t readable,
                       PieceCounter& pieces) {
  neon::count_consumed(text, n, readable, pieces);
}

ScanRun scan_neon(const uint8_t* text, std::size_t n, const KernelTables& tables, bool rest_of_line,
                  LoneLf lone_lf) {
  return tables_scan<NeonLoops, scan_scalar>(text, n, tables, rest_of_line, lone_lf);
}
ScanRun scan_neon_utf8(const uint8_t* text, std::size_t n, const KernelTables& tables,
                       bool rest_of_line, LoneLf lone_lf) {
  return tables_scan<NeonUtf8Loops, scan_scalar_utf8>(text, n, tables, rest_of_line, lone_lf);
}

std::size_t kernel_neon(const uint8_t* text, std::size_t n, OutputSink& out,
                        const KernelTables& tables) {
  return tables_kernel<NeonLoops, kernel_scalar>(text, n, out, tables);
}

std::size_t kernel_neon_utf8(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables) {
  return tables_kernel<NeonUtf8Loops, kernel_scalar_utf8>(text, n, out, tables);
}
#endif  // MOJIYOSE_NEON

#endif  // MOJIYOSE_X86 || MOJIYOSE_NEON

}  // namespace mojiyose
