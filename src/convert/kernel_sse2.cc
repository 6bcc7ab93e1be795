// The SSE2 kernel family, "sse2": the vector-block loops of
// kernel_vector_blocks.inc and kernel_utf8_blocks.inc over four 16-byte
// registers a block, converted stop by stop (SSE2 has no byte shuffle). On
// every x86-64 processor, and in a WebAssembly build with SIMD128, where
// emscripten's <emmintrin.h> turns each SSE2 intrinsic into SIMD128
// instructions (MOJIYOSE_X86). Also ascii_length, with SSE2 where there is SSE2.

#include "convert/kernel.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define MOJIYOSE_X86 1
#elif defined(__EMSCRIPTEN__) && defined(__wasm_simd128__) && defined(__SSE2__)
#include <emmintrin.h>
#define MOJIYOSE_X86 1
#endif

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel_tables.h"
#include "convert/kernel_vector.h"
#include "convert/utf8_class.h"

namespace mojiyose {

#ifdef MOJIYOSE_X86
namespace {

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

// SSE2 is part of x86-64 itself; a WebAssembly module built with SIMD128 runs
// only on an engine that has it (it would not have compiled otherwise).
bool always() {
  return true;
}

}  // namespace

extern constinit const KernelFamily SSE2_KERNELS = {
    always, vector_table<sse2::SjisLoops, sse2::Utf8Loops>(sse2::count_consumed)};
#else
extern constinit const KernelFamily SSE2_KERNELS = {};
#endif  // MOJIYOSE_X86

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

}  // namespace mojiyose
