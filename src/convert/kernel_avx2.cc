// The AVX2 kernel family, "avx2" (x86-64 builds; run only where the
// processor has AVX2 and POPCNT): the vector-block loops of
// kernel_vector_blocks.inc and kernel_utf8_blocks.inc over two 32-byte
// registers a block, and the blocks dense with stops converted whole, in
// either reading (convert_dense, convert_kana_block below).

#include "convert/kernel.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel_tables.h"
#include "convert/kernel_vector.h"
#include "convert/utf8_class.h"

namespace mojiyose {
namespace {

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

// The dense conversion of a vector block with AVX2: every character of the
// block is converted at once, rather than stop by stop.
//
// Each byte of the block gets two output slots, a high and a low byte: a
// katakana that starts a character fills both (its full-width code), every
// other byte only the low one (itself, or the one byte its character becomes),
// and a voicing mark that a katakana took or the second byte of a character
// that became one byte fills neither. The slots are interleaved 16 at a time
// and the empty ones squeezed out with a byte shuffle from a table, 8 slots to
// a table entry, as a transcoder compresses UTF-16 to Latin-1.

constexpr bool DENSE = true;
/// The fewest stops of a block converted whole (kernel_vector_blocks.inc).
constexpr int DENSE_MIN = 4;

// The tables (kernel_tables.h): by a katakana's offset from KANA_BASE, and by
// a second byte's offset from TRAIL_BASE.
static_assert(KANA_MAX - KANA_BASE < 64);

constexpr Splat K_KANA_BASE = splat(KANA_BASE), K_3F = splat(0x3F), K_7F = splat(0x7F);
constexpr Splat K_VOICING = splat(VOICING_MARK), K_SEMI = splat(SEMI_VOICING_MARK);
constexpr Splat K_1F = splat(0x1F);

inline __m256i part(const uint8_t (&p)[32], __m256i index) {
  return _mm256_shuffle_epi8(_mm256_load_si256(reinterpret_cast<const __m256i*>(p)), index);
}

/// The value at `index` (each byte 0-63) of `t`.
inline __m256i lookup_64(const Lookup64& t, __m256i index) {
  const __m256i bit4 = _mm256_slli_epi16(index, 3);  // bit 4 of each byte, as its top bit
  const __m256i bit5 = _mm256_slli_epi16(index, 2);
  const __m256i low = _mm256_blendv_epi8(part(t.part[0], index), part(t.part[1], index), bit4);
  const __m256i high = _mm256_blendv_epi8(part(t.part[2], index), part(t.part[3], index), bit4);
  return _mm256_blendv_epi8(low, high, bit5);
}

/// The value at `index` (each byte 0-127; 96 and above give a value of no use) of `t`.
inline __m256i lookup_96(const Lookup96& t, __m256i index) {
  const __m256i bit4 = _mm256_slli_epi16(index, 3);
  const __m256i bit5 = _mm256_slli_epi16(index, 2);
  const __m256i bit6 = _mm256_slli_epi16(index, 1);
  const __m256i p01 = _mm256_blendv_epi8(part(t.part[0], index), part(t.part[1], index), bit4);
  const __m256i p23 = _mm256_blendv_epi8(part(t.part[2], index), part(t.part[3], index), bit4);
  const __m256i p45 = _mm256_blendv_epi8(part(t.part[4], index), part(t.part[5], index), bit4);
  return _mm256_blendv_epi8(_mm256_blendv_epi8(p01, p23, bit5), p45, bit6);
}

/// 32 bits of a mask as 32 bytes, 0xFF where the bit is set.
inline __m256i mask_bytes(uint32_t m) {
  const __m256i spread =
      _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(m)),
                          _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2,
                                           2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
  const __m256i bit = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ULL));
  return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bit), bit);
}

/// Writes the 16 slots `slots` that the 16 bits of `keep` keep at `o`; returns
/// their end. Stores 16 bytes at `o`.
inline uint8_t* squeeze(__m128i slots, uint32_t keep, uint8_t* o) {
  const unsigned low = keep & 0xFF, high = keep >> 8 & 0xFF;
  const __m128i shuffle = _mm_castpd_si128(_mm_loadh_pd(
      _mm_castsi128_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&SQUEEZE.low[low]))),
      reinterpret_cast<const double*>(&SQUEEZE.high[high])));
  const __m128i packed = _mm_shuffle_epi8(slots, shuffle);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
  o += SQUEEZE.kept[low];
  // The high half through an unaligned 64-bit store: o is any byte address.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_unpackhi_epi64(packed, packed));
  return o + SQUEEZE.kept[high];
}

/// The offsets from KANA_BASE of 32 bytes `v` (those of katakana 0-63).
inline __m256i kana_offset(__m256i v) {
  return _mm256_and_si256(_mm256_sub_epi8(v, k(K_KANA_BASE)), k(K_3F));
}

/// The low slots of 32 bytes `v` with the bytes `after` them, and the voiced
/// pairs among them; `kana_at` and `narrow_at` are the katakana and the
/// characters that become one byte that start in these bytes (0xFF bytes),
/// `kana` the katakana as bits, `offset` the bytes' kana_offset and `wide_low`
/// the second byte of each katakana's full-width code.
inline __m256i low_slots(__m256i v, __m256i after, __m256i kana_at, __m256i narrow_at,
                         uint32_t kana, __m256i offset, __m256i wide_low, uint32_t& voiced,
                         const KernelTables& t) {
  const __m256i voicing = lookup_64(t.kana_voicing, offset);
  const __m256i with_mark = _mm256_and_si256(_mm256_cmpeq_epi8(after, k(K_VOICING)), voicing);
  const __m256i with_semi =
      _mm256_and_si256(_mm256_cmpeq_epi8(after, k(K_SEMI)), _mm256_srli_epi16(voicing, 4));
  const __m256i add = _mm256_and_si256(_mm256_or_si256(with_mark, with_semi), k(K_0F));
  const __m256i kana_low = _mm256_add_epi8(wide_low, add);
  const __m256i zero = _mm256_setzero_si256();
  voiced = kana & ~static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(add, zero)));
  // The one byte of a character that becomes one: from the table for 0x81,
  // from the ranges for 0x82 (the second byte less 0x1F, less 0x20 from 0x80).
  const __m256i trail = _mm256_and_si256(_mm256_sub_epi8(after, k(K_TRAIL)), k(K_7F));
  const __m256i from_80 = _mm256_cmpgt_epi8(zero, after);  // -1 where after >= 0x80
  const __m256i narrow_82 = _mm256_add_epi8(_mm256_sub_epi8(after, k(K_1F)), from_80);
  const __m256i one_byte =
      _mm256_blendv_epi8(narrow_82, lookup_96(t.narrow_81, trail), _mm256_cmpeq_epi8(v, k(K_81)));
  const __m256i low = _mm256_blendv_epi8(v, one_byte, narrow_at);
  return _mm256_blendv_epi8(low, kana_low, kana_at);
}

/// Whether the 64 bytes at `p` hold the tables' odd pair (a katakana and the
/// mark after it that the nibble tables cannot hold), its mark up to the byte
/// after them; as any bytes, not only where characters start.
inline bool has_odd_pair(const uint8_t* p, const KernelTables& t) {
  const __m256i kana = _mm256_set1_epi8(static_cast<char>(t.odd_kana));
  const __m256i mark = _mm256_set1_epi8(static_cast<char>(t.odd_mark));
  __m256i pairs = _mm256_setzero_si256();
  for (int h = 0; h < 64; h += 32) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + h));
    const __m256i after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + h + 1));
    pairs = _mm256_or_si256(
        pairs, _mm256_and_si256(_mm256_cmpeq_epi8(v, kana), _mm256_cmpeq_epi8(after, mark)));
  }
  return _mm256_movemask_epi8(pairs) != 0;
}

/// Converts every character that starts in the vector block at `p` (64 bytes,
/// and the byte after them), but in its first `skip` bytes, which the block
/// before consumed. Each of its stops `stops` is a katakana or a character that
/// becomes one byte, which the reading rules leave alone. Writes the output at
/// `o` and returns its end; `taken` is set to 1 if the last character took the
/// byte after the block. Stores up to 16 bytes past the output.
[[gnu::always_inline]] inline uint8_t* convert_dense(const uint8_t* p, uint64_t stops, int skip,
                                                     uint64_t& taken, uint8_t* o,
                                                     const KernelTables& t) {
  const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i a_after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i b_after = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
  const __m256i stops_a = mask_bytes(static_cast<uint32_t>(stops));
  const __m256i stops_b = mask_bytes(static_cast<uint32_t>(stops >> 32));
  // A stop that is not in the katakana range is a character that becomes one
  // byte; one in it whose full-width code is none (0: a hole of the range)
  // stays as it is.
  const __m256i in_range_a = _mm256_and_si256(kana_bytes(a, t), stops_a);
  const __m256i in_range_b = _mm256_and_si256(kana_bytes(b, t), stops_b);
  const __m256i offset_a = kana_offset(a), offset_b = kana_offset(b);
  const __m256i wide_low_a = lookup_64(t.kana_low, offset_a);
  const __m256i wide_low_b = lookup_64(t.kana_low, offset_b);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i kana_a = t.kana_holes
                             ? _mm256_andnot_si256(_mm256_cmpeq_epi8(wide_low_a, zero), in_range_a)
                             : in_range_a;
  const __m256i kana_b = t.kana_holes
                             ? _mm256_andnot_si256(_mm256_cmpeq_epi8(wide_low_b, zero), in_range_b)
                             : in_range_b;
  const uint64_t kana = bits(kana_a, kana_b);
  const uint64_t narrow = stops & ~bits(in_range_a, in_range_b);
  const __m256i narrow_a = _mm256_andnot_si256(in_range_a, stops_a);
  const __m256i narrow_b = _mm256_andnot_si256(in_range_b, stops_b);
  uint32_t voiced_a, voiced_b;
  const __m256i low_a = low_slots(a, a_after, kana_a, narrow_a, static_cast<uint32_t>(kana),
                                  offset_a, wide_low_a, voiced_a, t);
  const __m256i low_b = low_slots(b, b_after, kana_b, narrow_b, static_cast<uint32_t>(kana >> 32),
                                  offset_b, wide_low_b, voiced_b, t);
  // The byte after a voiced pair's katakana, or after the lead byte of a
  // character that becomes one byte, is taken with it.
  const uint64_t joined = (static_cast<uint64_t>(voiced_b) << 32 | voiced_a) | narrow;
  taken = joined >> 63;
  const uint64_t keep_low = ~(joined << 1) & ~below(skip);
  const __m256i keep_low_a = mask_bytes(static_cast<uint32_t>(keep_low));
  const __m256i keep_low_b = mask_bytes(static_cast<uint32_t>(keep_low >> 32));
  // The first byte of a katakana's full-width code: one for all, or by katakana.
  const __m256i high = k(t.kana_high_splat);
  const __m256i high_a = t.kana_high_varies ? lookup_64(t.kana_high, offset_a) : high;
  const __m256i high_b = t.kana_high_varies ? lookup_64(t.kana_high, offset_b) : high;
  // Each byte's two slots, its high byte (a katakana's) first, 8 bytes to a
  // 16-byte group: the low lane of an unpack holds bytes 0-7 (lo) or 8-15 (hi)
  // of its 32, the high lane 16-23 or 24-31. The slots to keep are
  // interleaved the same way, so that a mask of them is a movemask.
  const __m256i halves[4] = {
      _mm256_unpacklo_epi8(high_a, low_a), _mm256_unpackhi_epi8(high_a, low_a),
      _mm256_unpacklo_epi8(high_b, low_b), _mm256_unpackhi_epi8(high_b, low_b)};
  const uint32_t keeps[4] = {
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_unpacklo_epi8(kana_a, keep_low_a))),
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_unpackhi_epi8(kana_a, keep_low_a))),
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_unpacklo_epi8(kana_b, keep_low_b))),
      static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_unpackhi_epi8(kana_b, keep_low_b)))};
  // The groups of bytes 8g to 8g + 7, in order.
  for (int h = 0; h < 4; h += 2) {
    o = squeeze(_mm256_castsi256_si128(halves[h]), keeps[h], o);
    o = squeeze(_mm256_castsi256_si128(halves[h + 1]), keeps[h + 1], o);
    o = squeeze(_mm256_extracti128_si256(halves[h], 1), keeps[h] >> 16, o);
    o = squeeze(_mm256_extracti128_si256(halves[h + 1], 1), keeps[h + 1] >> 16, o);
  }
  return o;
}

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

// The half-width katakana of UTF-8 text converted a vector block at a time
// with AVX2, rather than stop by stop, with the 64-value lookups and the byte
// squeeze of the dense conversion above.
//
// A half-width katakana EF BD A6-BF or EF BE 80-9D becomes a full-width one,
// E3 82 or E3 83 and a last byte (the half-width punctuation of the class
// punct, EF BD A1-A5 and ｰ, E3 80 or E3 83 and one): three bytes for three, so each byte of the
// block is computed where it lies (the first byte E3, the second and the third
// from the katakana's last byte through a table). With a voicing mark EF BE 9E
// or EF BE 9F after it that the tables pair it with, six bytes become three:
// the mark's bytes are squeezed out. A full-width character EF BC 80-BF or EF
// BD 80-BF that converts becomes the ASCII byte 0x20 above its number there,
// and its two other bytes are squeezed out as well.

constexpr bool UTF8_DENSE = true;

constexpr Splat K_3F_UTF8 = splat(0x3F), K_C0 = splat(0xC0), K_03 = splat(0x03);
constexpr Splat K_CONTINUATION = splat(utf8::CONTINUATION_MIN);
constexpr Splat K_WIDE_FIRST = splat(WIDE_UTF8_FIRST), K_WIDE_SECOND = splat(WIDE_UTF8_SECOND);
constexpr Splat K_MARK_0 = splat(utf8::VOICING.b[0]);
constexpr Splat K_EF_SECOND = splat(utf8::EF_SECOND_MIN);
constexpr Splat K_NARROW_A = splat(NARROW_SECOND_A), K_NARROW_B = splat(NARROW_SECOND_B);
constexpr Splat K_NARROW_BASE = splat(NARROW_ASCII_BASE), K_40 = splat(0x40);
constexpr Splat K_EF_SECOND_SPAN = splat(utf8::EF_SECOND_MAX - utf8::EF_SECOND_MIN);
/// Bit n of byte n, for n = 0-3: the bit of a second byte in the tables' utf8_converts.
constexpr Splat BIT_OF_SECOND = [] {
  Splat s{};
  for (int j = 0; j < 32; ++j) s.bytes[j] = static_cast<uint8_t>(j % 16 < 4 ? 1 << j % 16 : 0);
  return s;
}();
static_assert(utf8::EF_SECOND_MAX - utf8::EF_SECOND_MIN < 4);

/// The katakana among 32 bytes at `q` (0xFF bytes where one starts), whether
/// each takes a voicing mark after it, and the second and third bytes it
/// becomes (with the mark where it takes one), at the byte where it starts;
/// the full-width characters that become one byte and that byte (at the
/// character's first); and the bytes 0xEF that start no character that converts.
struct Utf8KanaHalf {
  __m256i v, kana, joined, second, third, narrow, first, passes, odd;
};

inline Utf8KanaHalf utf8_kana_half(const uint8_t* q, const KernelTables& t) {
  const __m256i v = load(q), a1 = load(q + 1), a2 = load(q + 2);
  const __m256i a3 = load(q + 3), a4 = load(q + 4), a5 = load(q + 5);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i index = _mm256_and_si256(a2, k(K_3F_UTF8));
  const __m256i ef = _mm256_cmpeq_epi8(v, k(K_EF));
  const __m256i continuation = _mm256_cmpeq_epi8(_mm256_and_si256(a2, k(K_C0)), k(K_CONTINUATION));
  // EF, the second byte the index names (a byte 0x80 or above), a continuation byte.
  const __m256i kana =
      _mm256_and_si256(_mm256_and_si256(ef, _mm256_cmpeq_epi8(a1, lookup_64(t.utf8_second, index))),
                       _mm256_and_si256(_mm256_cmpgt_epi8(zero, a1), continuation));
  const __m256i second_offset = _mm256_sub_epi8(a1, k(K_EF_SECOND));
  const __m256i second_bit = _mm256_and_si256(
      _mm256_shuffle_epi8(k(BIT_OF_SECOND), second_offset),
      _mm256_cmpeq_epi8(_mm256_min_epu8(second_offset, k(K_EF_SECOND_SPAN)), second_offset));
  const __m256i no_bit = _mm256_cmpeq_epi8(
      _mm256_and_si256(_mm256_and_si256(lookup_64(t.utf8_converts, index), second_bit),
                       continuation),
      zero);
  const __m256i passes = _mm256_and_si256(ef, no_bit);
  const __m256i second_a = _mm256_cmpeq_epi8(a1, k(K_NARROW_A));
  const __m256i narrow = _mm256_andnot_si256(
      _mm256_or_si256(no_bit, kana),
      _mm256_and_si256(ef, _mm256_or_si256(second_a, _mm256_cmpeq_epi8(a1, k(K_NARROW_B)))));
  // The ASCII byte: the base, the index, and 64 for the second of the two rows.
  const __m256i ascii = _mm256_add_epi8(_mm256_add_epi8(index, k(K_NARROW_BASE)),
                                        _mm256_andnot_si256(second_a, k(K_40)));
  const __m256i first = _mm256_blendv_epi8(ascii, k(K_WIDE_FIRST), kana);
  const __m256i mark = _mm256_and_si256(
      _mm256_and_si256(_mm256_cmpeq_epi8(a3, k(K_MARK_0)), _mm256_cmpeq_epi8(a4, k(K_MARK_1))),
      _mm256_cmpeq_epi8(_mm256_or_si256(a5, k(K_01)), k(K_MARK_2)));
  const __m256i semi = _mm256_cmpeq_epi8(a5, k(K_MARK_2));
  const __m256i voicing = lookup_64(t.utf8_voicing, index);
  const __m256i add = _mm256_and_si256(
      _mm256_and_si256(_mm256_blendv_epi8(voicing, _mm256_srli_epi16(voicing, 4), semi), k(K_0F)),
      mark);
  const __m256i joined = _mm256_andnot_si256(_mm256_cmpeq_epi8(add, zero), kana);
  // The pair the nibbles cannot hold, where the tables have one.
  const __m256i odd =
      t.utf8_odd ? _mm256_and_si256(_mm256_and_si256(kana, mark),
                                    _mm256_and_si256(_mm256_cmpeq_epi8(index, k(t.utf8_odd_index)),
                                                     _mm256_cmpeq_epi8(a5, k(t.utf8_odd_mark))))
                 : zero;
  const __m256i number = _mm256_add_epi8(lookup_64(t.utf8_number, index), add);
  const __m256i second =
      _mm256_add_epi8(_mm256_and_si256(_mm256_srli_epi16(number, 6), k(K_03)), k(K_WIDE_SECOND));
  const __m256i third = _mm256_or_si256(_mm256_and_si256(number, k(K_3F_UTF8)), k(K_CONTINUATION));
  return {v, kana, joined, second, third, narrow, first, passes, odd};
}

/// The 64 bytes `a` then `b` moved up by `N` bytes (1 or 2), zeros coming in.
template <int N>
inline void shift_up(__m256i& a, __m256i& b) {
  const __m256i b_next = _mm256_alignr_epi8(b, _mm256_permute2x128_si256(a, b, 0x21), 16 - N);
  a = _mm256_alignr_epi8(a, _mm256_permute2x128_si256(a, a, 0x08), 16 - N);
  b = b_next;
}

/// Converts the vector block at `p` if no stop has a byte up to CONTROL_MAX
/// near it (`exact`) and every stop of it but its first `skip`
/// bytes (which the block before consumed), `live`, is a half-width katakana
/// that the reading rules leave alone or an EF that starts no character that
/// converts (such as ｰ); returns false, having written nothing,
/// if not. Writes the output at `o` and moves it on; `end` is set to where the
/// input consumed ends, from `p` (64, or past it where the last katakana or its
/// mark ends in the next block). Reads 69 bytes at `p`; stores up to 16 bytes
/// past the output.
[[gnu::always_inline]] inline bool convert_kana_block(const uint8_t* p, uint64_t live,
                                                      uint64_t exact, int skip, uint8_t*& o,
                                                      int& end, const KernelTables& t) {
  if (exact != 0) return false;  // a byte up to CONTROL_MAX near a stop: stop by stop
  const Utf8KanaHalf x = utf8_kana_half(p, t), y = utf8_kana_half(p + 32, t);
  const uint64_t kana = bits(x.kana, y.kana) & ~below(skip);
  const uint64_t narrow = bits(x.narrow, y.narrow) & ~below(skip);
  if ((live & ~(kana | narrow | bits(x.passes, y.passes))) != 0) return false;
  if (t.utf8_odd && (bits(x.odd, y.odd) & live) != 0) return false;
  const uint64_t joined = bits(x.joined, y.joined) & kana;
  // A character whose bytes or whose mark's run past the block is converted
  // after the rest, whose bytes are in place.
  uint64_t whole = kana | narrow;
  int last = -1;
  int last_length = 0;
  if (whole != 0) {
    last = highest(whole);
    last_length = (joined >> last & 1) != 0 ? 6 : 3;
    if (last + last_length > 64) whole &= ~(1ULL << last);
  }
  const uint64_t whole_kana = whole & kana, whole_narrow = whole & narrow;
  const __m256i starts_a = mask_bytes(static_cast<uint32_t>(whole));
  const __m256i starts_b = mask_bytes(static_cast<uint32_t>(whole >> 32));
  const __m256i kana_a = _mm256_and_si256(x.kana, starts_a);
  const __m256i kana_b = _mm256_and_si256(y.kana, starts_b);
  __m256i second_a = _mm256_and_si256(x.second, kana_a);
  __m256i second_b = _mm256_and_si256(y.second, kana_b);
  __m256i third_a = _mm256_and_si256(x.third, kana_a);
  __m256i third_b = _mm256_and_si256(y.third, kana_b);
  shift_up<1>(second_a, second_b);
  shift_up<2>(third_a, third_b);
  // The second and third bytes have their top bit set, and the slots that
  // are no katakana's are zero.
  __m256i out_a = _mm256_blendv_epi8(x.v, x.first, starts_a);
  __m256i out_b = _mm256_blendv_epi8(y.v, y.first, starts_b);
  out_a = _mm256_blendv_epi8(_mm256_blendv_epi8(out_a, second_a, second_a), third_a, third_a);
  out_b = _mm256_blendv_epi8(_mm256_blendv_epi8(out_b, second_b, second_b), third_b, third_b);
  const uint64_t marks = whole_kana & joined;
  const uint64_t keep = ~below(skip) & ~(marks << 3 | marks << 4 | marks << 5) &
                        ~(whole_narrow << 1 | whole_narrow << 2);
  if (keep == ~0ULL) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), out_a);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(o + 32), out_b);
    o += 64;
  } else {
    o = squeeze(_mm256_castsi256_si128(out_a), static_cast<uint32_t>(keep), o);
    o = squeeze(_mm256_extracti128_si256(out_a, 1), static_cast<uint32_t>(keep >> 16), o);
    o = squeeze(_mm256_castsi256_si128(out_b), static_cast<uint32_t>(keep >> 32), o);
    o = squeeze(_mm256_extracti128_si256(out_b, 1), static_cast<uint32_t>(keep >> 48), o);
  }
  end = 64;
  if (whole != (kana | narrow)) {
    end = convert_cut_utf8(p, last, last_length, (narrow >> last & 1) != 0, t, o);
  }
  return true;
}

// After the block conversion above, which the loop uses.
#include "convert/kernel_utf8_blocks.inc"

}  // namespace avx2

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

// Every processor with AVX2 has POPCNT, which the code above is compiled
// with; both are asked for all the same.
bool available() {
  __builtin_cpu_init();  // may be called from a static constructor, before libgcc's
  return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("popcnt") != 0;
}

}  // namespace

extern constinit const KernelFamily AVX2_KERNELS = {
    available, vector_table<avx2::SjisLoops, avx2::Utf8Loops>(avx2::count_consumed)};

}  // namespace mojiyose

#else
namespace mojiyose {
extern constinit const KernelFamily AVX2_KERNELS = {};
}  // namespace mojiyose
#endif  // __x86_64__
