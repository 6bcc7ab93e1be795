// The AVX-512 kernel family, "avx512" (x86-64 builds only; run only where
// the processor has AVX-512 F, BW, VBMI and VBMI2, see `available` below):
// the vector-block loops of kernel_vector_blocks.inc and
// kernel_utf8_blocks.inc over one 64-byte register a block. Each comparison
// gives its mask register, one bit a byte, which is the loops' uint64_t as it
// is (no movemask). The blocks with many stops are converted whole: each
// byte's output is computed where it lies, table lookups are byte permutes
// over 64 or 128 bytes (VPERMB, VPERMT2B), and the bytes that a conversion
// drops are squeezed out by VPCOMPRESSB, 64 at a time. The check mode's scans
// are the same loops' (scan_blocks).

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

// Everything defined from here to the end of the namespace may use AVX-512 F,
// BW, VBMI and VBMI2, and BMI1, BMI2 and POPCNT, which every processor with
// them has (`available` asks for each all the same).
#if defined(__clang__)
#pragma clang attribute push(                                                           \
    __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt"))), \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
// GCC's AVX-512 headers start some results from a deliberately undefined
// vector (_mm512_undefined_epi32, `__Y = __Y`), which GCC 12 then reports as
// maybe used uninitialized once the intrinsics are inlined here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace avx512 {

/// 64 bytes of a permute's indices, in memory (an operand of the instruction).
struct alignas(64) Splat64 {
  uint8_t bytes[64];
};

inline __m512i load(const uint8_t* at) {
  return _mm512_loadu_si512(static_cast<const void*>(at));
}
inline __m512i bytes(uint8_t v) {
  return _mm512_set1_epi8(static_cast<char>(v));
}
/// A table's byte repeated over a vector (its Splat holds one byte repeated).
inline __m512i bytes(const Splat& s) {
  return bytes(s.bytes[0]);
}
/// A 16-byte table (the first 16 bytes of `s`) in each lane of a vector.
inline __m512i lanes16(const Splat& s) {
  return _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(s.bytes)));
}
inline uint64_t equal(__m512i x, uint8_t v) {
  return _mm512_cmpeq_epi8_mask(x, bytes(v));
}
inline uint64_t equal(__m512i x, __m512i y) {
  return _mm512_cmpeq_epi8_mask(x, y);
}
/// x - lo, as unsigned, is at most `span`.
inline uint64_t within(__m512i x, __m512i lo, __m512i span) {
  return _mm512_cmple_epu8_mask(_mm512_sub_epi8(x, lo), span);
}
inline uint64_t at_most(__m512i x, uint8_t v) {
  return _mm512_cmple_epu8_mask(x, bytes(v));
}
/// The bytes of `x` that are not zero.
inline uint64_t nonzero(__m512i x) {
  return _mm512_test_epi8_mask(x, x);
}

/// The value at `index` (each byte 0-63) of `t`: one two-register permute over
/// the table's first 16 bytes of each part, which lie 32 bytes apart.
inline __m512i lookup_64(const Lookup64& t, __m512i index) {
  const __m512i at = _mm512_add_epi8(index, _mm512_and_si512(index, bytes(0x30)));
  return _mm512_permutex2var_epi8(load(t.part[0]), at, load(t.part[2]));
}

/// The value at `index` (each byte 0-127; 96 and above give a value of no use) of `t`.
inline __m512i lookup_96(const Lookup96& t, __m512i index) {
  const __m512i at = _mm512_add_epi8(index, _mm512_and_si512(index, bytes(0x30)));
  const __m512i low = _mm512_permutex2var_epi8(load(t.part[0]), at, load(t.part[2]));
  const __m512i high = _mm512_permutexvar_epi8(at, load(t.part[4]));
  return _mm512_mask_blend_epi8(_mm512_cmpge_epu8_mask(index, bytes(64)), low, high);
}

/// The bytes of the katakana range of `t` among the 64 bytes `v`.
inline uint64_t kana_bytes(__m512i v, const KernelTables& t) {
  return within(v, bytes(t.kana_min), bytes(t.kana_span)) & ~equal(v, bytes(t.kana_hole));
}

/// The bytes NARROW_LEAD_81 and NARROW_LEAD_82 among the 64 bytes `v` whose
/// byte `after` makes a character that becomes one byte: the byte after looked
/// up in the bitmaps of second bytes that convert, as in the AVX2 kernel (an
/// index with its top bit set looks up nothing).
inline uint64_t narrowing_leads(__m512i v, __m512i after, const KernelTables& t) {
  const __m512i offset = _mm512_sub_epi8(after, bytes(TRAIL_BASE));
  const __m512i index = _mm512_or_si512(_mm512_and_si512(_mm512_srli_epi16(offset, 3), bytes(0x0F)),
                                        _mm512_and_si512(offset, bytes(0x80)));
  // Bit n of byte n of each 8: the bit of a second byte in its bitmap byte.
  const __m512i bit_of = _mm512_set1_epi64(static_cast<long long>(0x8040201008040201ULL));
  const __m512i bit = _mm512_shuffle_epi8(bit_of, _mm512_and_si512(offset, bytes(0x07)));
  const uint64_t hit81 =
      _mm512_test_epi8_mask(_mm512_shuffle_epi8(lanes16(t.trails_81.bitmap), index), bit);
  const uint64_t hit82 =
      _mm512_test_epi8_mask(_mm512_shuffle_epi8(lanes16(t.trails_82.bitmap), index), bit);
  return (equal(v, NARROW_LEAD_81) & hit81) | (equal(v, NARROW_LEAD_82) & hit82);
}

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
[[gnu::always_inline]] inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before,
                                                    const KernelTables& t) {
  const __m512i v = load(p), after = load(p + 1), prior = load(before);
  const uint64_t lf = equal(v, LF);
  const uint64_t lone_cr = equal(v, CR) & ~equal(after, LF);
  const uint64_t lone_lf = lf & ~equal(prior, CR);
  const uint64_t controls = lone_cr | lone_lf | equal(v, CTRL_Z);
  if (_mm512_movepi8_mask(v) == 0) return {0, controls, lf, controls};
  const uint64_t lead = within(v, bytes(LEAD1_MIN), bytes(LEAD1_MAX - LEAD1_MIN)) |
                        within(v, bytes(LEAD2_MIN), bytes(LEAD2_MAX - LEAD2_MIN));
  // A control byte after a lead byte, taken as any byte up to CONTROL_MAX.
  const uint64_t lead_left = lead & at_most(after, CONTROL_MAX);
  return {lead, controls | kana_bytes(v, t) | narrowing_leads(v, after, t) | lead_left, lf,
          controls | lead_left};
}

// The dense conversion of a vector block, as the AVX2 kernel's
// (kernel_avx2.cc): each byte gets two output slots, a high byte (a
// katakana's first) and a low byte; the slots are interleaved by two permutes,
// and the empty ones squeezed out by VPCOMPRESSB.
constexpr bool DENSE = true;
/// The fewest stops of a block converted whole (kernel_vector_blocks.inc):
/// fewer than AVX2's four, since a whole block costs less here (measured on
/// the katakana text: 4.3 GB/s on one core with four, 4.7 with two).
constexpr int DENSE_MIN = 2;
static_assert(KANA_MAX - KANA_BASE < 64);

/// The byte permutes that interleave the high slots (from the first vector)
/// with the low ones (from the second): bytes 0-31 of each, then 32-63.
constexpr Splat64 interleave(int from) {
  Splat64 s{};
  for (int j = 0; j < 32; ++j) {
    s.bytes[2 * j] = static_cast<uint8_t>(from + j);
    s.bytes[2 * j + 1] = static_cast<uint8_t>(64 + from + j);
  }
  return s;
}
constexpr Splat64 INTERLEAVE_FIRST = interleave(0), INTERLEAVE_SECOND = interleave(32);
constexpr uint64_t EVEN = 0x5555555555555555ULL, ODD = ~EVEN;

/// Whether the 64 bytes at `p` hold the tables' odd pair (a katakana and the
/// mark after it that the nibble tables cannot hold), as any bytes.
inline bool has_odd_pair(const uint8_t* p, const KernelTables& t) {
  return (equal(load(p), t.odd_kana) & equal(load(p + 1), t.odd_mark)) != 0;
}

/// Converts every character that starts in the vector block at `p` (64 bytes,
/// and the byte after them), but in its first `skip` bytes, which the block
/// before consumed. Each of its stops `stops` is a katakana or a character that
/// becomes one byte, which the reading rules leave alone. Writes the output at
/// `o` and returns its end; `taken` is set to 1 if the last character took the
/// byte after the block. Stores up to 64 bytes past the output.
[[gnu::always_inline]] inline uint8_t* convert_dense(const uint8_t* p, uint64_t stops, int skip,
                                                     uint64_t& taken, uint8_t* o,
                                                     const KernelTables& t) {
  const __m512i v = load(p), after = load(p + 1);
  stops &= ~below(skip);
  // A stop that is not in the katakana range is a character that becomes one
  // byte; one in it whose full-width code is none (0: a hole of the range)
  // stays as it is.
  const uint64_t in_range = kana_bytes(v, t) & stops;
  const __m512i offset = _mm512_and_si512(_mm512_sub_epi8(v, bytes(KANA_BASE)), bytes(0x3F));
  const __m512i wide_low = lookup_64(t.kana_low, offset);
  const uint64_t kana = t.kana_holes ? in_range & nonzero(wide_low) : in_range;
  const uint64_t narrow = stops & ~in_range;
  // A voicing mark after a katakana adds its nibble of the table to the code.
  const __m512i voicing = lookup_64(t.kana_voicing, offset);
  const __m512i add = _mm512_and_si512(
      _mm512_or_si512(
          _mm512_maskz_mov_epi8(equal(after, VOICING_MARK), voicing),
          _mm512_maskz_mov_epi8(equal(after, SEMI_VOICING_MARK), _mm512_srli_epi16(voicing, 4))),
      bytes(0x0F));
  const uint64_t voiced = kana & nonzero(add);
  // The one byte of a character that becomes one: from the table for 0x81,
  // from the ranges for 0x82 (the second byte less 0x1F, less 0x20 from 0x80).
  const __m512i trail = _mm512_and_si512(_mm512_sub_epi8(after, bytes(TRAIL_BASE)), bytes(0x7F));
  const __m512i less_1f = _mm512_sub_epi8(after, bytes(0x1F));
  const __m512i narrow_82 =
      _mm512_mask_sub_epi8(less_1f, _mm512_movepi8_mask(after), less_1f, bytes(1));
  const __m512i one_byte =
      _mm512_mask_blend_epi8(equal(v, NARROW_LEAD_81), narrow_82, lookup_96(t.narrow_81, trail));
  const __m512i low = _mm512_mask_blend_epi8(kana, _mm512_mask_blend_epi8(narrow, v, one_byte),
                                             _mm512_add_epi8(wide_low, add));
  // The byte after a voiced pair's katakana, or after the lead byte of a
  // character that becomes one byte, is taken with it.
  const uint64_t joined = voiced | narrow;
  taken = joined >> 63;
  const uint64_t keep_low = ~(joined << 1) & ~below(skip);
  const __m512i high =
      t.kana_high_varies ? lookup_64(t.kana_high, offset) : bytes(t.kana_high_splat);
  const __m512i first = _mm512_permutex2var_epi8(high, load(INTERLEAVE_FIRST.bytes), low);
  const __m512i second = _mm512_permutex2var_epi8(high, load(INTERLEAVE_SECOND.bytes), low);
  const uint64_t keep_first = _pdep_u64(kana, EVEN) | _pdep_u64(keep_low, ODD);
  const uint64_t keep_second = _pdep_u64(kana >> 32, EVEN) | _pdep_u64(keep_low >> 32, ODD);
  _mm512_storeu_si512(static_cast<void*>(o), _mm512_maskz_compress_epi8(keep_first, first));
  o += count(keep_first);
  _mm512_storeu_si512(static_cast<void*>(o), _mm512_maskz_compress_epi8(keep_second, second));
  return o + count(keep_second);
}

/// The LFs of the 64 bytes at `p`.
inline uint64_t lf_bits(const uint8_t* p) {
  return equal(load(p), LF);
}

/// LFs counted in the byte lanes of a vector, as for SSE2: each lane takes
/// 4 bytes of a group.
using LfLanes = __m512i;
constexpr int LF_GROUPS_MAX = 63;
inline LfLanes lf_lanes() {
  return _mm512_setzero_si512();
}
inline bool lf_group(const uint8_t* p, LfLanes& lanes) {
  __m512i e[4];
  for (int j = 0; j < 4; ++j) e[j] = _mm512_movm_epi8(lf_bits(p + 64 * j));
  const __m512i sum = _mm512_add_epi8(_mm512_add_epi8(e[0], e[1]), _mm512_add_epi8(e[2], e[3]));
  lanes = _mm512_sub_epi8(lanes, sum);
  return nonzero(sum) != 0;
}
inline uint64_t lf_total(LfLanes& lanes) {
  const __m512i sums = _mm512_sad_epu8(lanes, _mm512_setzero_si512());
  lanes = _mm512_setzero_si512();
  return static_cast<uint64_t>(_mm512_reduce_add_epi64(sums));
}

/// Copies the 64 bytes at `from` to `o`.
inline void copy_block(uint8_t* o, const uint8_t* from) {
  _mm512_storeu_si512(static_cast<void*>(o), load(from));
}

#include "convert/kernel_vector_blocks.inc"

/// Needs 66 bytes at `p`.
[[gnu::always_inline]] inline Utf8Masks utf8_masks(const uint8_t* p) {
  const __m512i v = load(p), a1 = load(p + 1), a2 = load(p + 2);
  const uint64_t is_a = equal(v, UTF8_OTHER_A.b[0]);
  const uint64_t is_b = equal(v, UTF8_OTHER_B.b[0]);
  const uint64_t a = is_a & equal(a1, UTF8_OTHER_A.b[1]) & equal(a2, UTF8_OTHER_A.b[2]);
  const uint64_t b = is_b & equal(a1, UTF8_OTHER_B.b[1]) & equal(a2, UTF8_OTHER_B.b[2]);
  const uint64_t mark =
      equal(a1, utf8::VOICING.b[1]) & equal(_mm512_or_si512(a2, bytes(1)), utf8::SEMI_VOICING.b[2]);
  return {(equal(v, utf8::FIRST_EF) & ~mark) | a | b,
          is_a | is_b,
          at_most(v, CONTROL_MAX),
          equal(v, CR),
          equal(v, LF),
          equal(v, CTRL_Z)};
}

// The half-width katakana of UTF-8 text converted a vector block at a time,
// as the AVX2 kernel's (kernel_avx2.cc, which says what each
// conversion is): each byte computed where it lies, the second and third
// bytes of a katakana's full-width code moved to their places by a permute,
// the bytes that a voicing mark or a character that becomes one byte drops
// squeezed out by VPCOMPRESSB.
constexpr bool UTF8_DENSE = true;

static_assert(utf8::EF_SECOND_MAX - utf8::EF_SECOND_MIN < 4);

/// The permutes that move each byte up by one and by two places.
constexpr Splat64 shift_up(int by) {
  Splat64 s{};
  for (int j = 0; j < 64; ++j) s.bytes[j] = static_cast<uint8_t>(j < by ? 0 : j - by);
  return s;
}
constexpr Splat64 SHIFT_1 = shift_up(1), SHIFT_2 = shift_up(2);
/// The permute that gathers, from a katakana's second bytes (0-63) and its
/// third (64-127), those past the block of one at its last two bytes: the
/// third of byte 62, then the second and the third of byte 63.
constexpr Splat64 SPILL = {{64 + 62, 63, 64 + 63}};

/// What the 64 bytes at `q` hold (as Utf8KanaHalf of the AVX2 kernel, the
/// masks as bits): the katakana, those that take a voicing mark, the
/// full-width characters that become one byte, the bytes 0xEF that start no
/// character that converts, the tables' odd pair; and the output bytes at the
/// byte where each character starts.
struct Utf8Kana {
  uint64_t kana, joined, narrow, passes, odd;
  /// The characters that convert, or stay, as they would with no byte up to
  /// CONTROL_MAX among the five after their first (utf8_stop): a katakana
  /// whose three bytes after are none, or start with CR LF (it converts
  /// alone); a character that becomes one byte (it looks at no byte after its
  /// own); an EF whose two bytes after are none.
  uint64_t plain;
  __m512i v, first, second, third;
};

[[gnu::always_inline]] inline Utf8Kana utf8_kana(const uint8_t* q, const KernelTables& t) {
  const __m512i v = load(q), a1 = load(q + 1), a2 = load(q + 2);
  const __m512i a3 = load(q + 3), a4 = load(q + 4), a5 = load(q + 5);
  const __m512i index = _mm512_and_si512(a2, bytes(0x3F));
  const uint64_t ef = equal(v, utf8::FIRST_EF);
  const uint64_t continuation = equal(_mm512_and_si512(a2, bytes(0xC0)), utf8::CONTINUATION_MIN);
  // EF, the second byte the index names (a byte 0x80 or above), a continuation byte.
  const uint64_t kana =
      ef & equal(a1, lookup_64(t.utf8_second, index)) & _mm512_movepi8_mask(a1) & continuation;
  const __m512i second_offset = _mm512_sub_epi8(a1, bytes(utf8::EF_SECOND_MIN));
  // Bit n of byte n, for n = 0-3: the bit of a second byte in utf8_converts.
  const __m512i second_bit =
      _mm512_maskz_shuffle_epi8(at_most(second_offset, utf8::EF_SECOND_MAX - utf8::EF_SECOND_MIN),
                                _mm512_set1_epi32(0x08040201), second_offset);
  const uint64_t no_bit =
      ~(_mm512_test_epi8_mask(lookup_64(t.utf8_converts, index), second_bit) & continuation);
  const uint64_t second_a = equal(a1, NARROW_SECOND_A);
  const uint64_t narrow = ef & (second_a | equal(a1, NARROW_SECOND_B)) & ~(no_bit | kana);
  // The ASCII byte: the base, the index, and 64 for the second of the two rows.
  const __m512i ascii = _mm512_add_epi8(_mm512_add_epi8(index, bytes(NARROW_ASCII_BASE)),
                                        _mm512_maskz_mov_epi8(~second_a, bytes(0x40)));
  const uint64_t mark = equal(a3, utf8::VOICING.b[0]) & equal(a4, utf8::VOICING.b[1]) &
                        equal(_mm512_or_si512(a5, bytes(1)), utf8::SEMI_VOICING.b[2]);
  const uint64_t semi = equal(a5, utf8::SEMI_VOICING.b[2]);
  const __m512i voicing = lookup_64(t.utf8_voicing, index);
  const __m512i add = _mm512_and_si512(
      _mm512_maskz_mov_epi8(mark,
                            _mm512_mask_blend_epi8(semi, voicing, _mm512_srli_epi16(voicing, 4))),
      bytes(0x0F));
  const uint64_t odd = t.utf8_odd ? kana & mark & equal(index, bytes(t.utf8_odd_index)) &
                                        equal(a5, bytes(t.utf8_odd_mark))
                                  : 0;
  const __m512i number = _mm512_add_epi8(lookup_64(t.utf8_number, index), add);
  const __m512i second = _mm512_add_epi8(
      _mm512_and_si512(_mm512_srli_epi16(number, 6), bytes(0x03)), bytes(WIDE_UTF8_SECOND));
  const __m512i third =
      _mm512_or_si512(_mm512_and_si512(number, bytes(0x3F)), bytes(utf8::CONTINUATION_MIN));
  const uint64_t control_1 = at_most(a1, CONTROL_MAX), control_2 = at_most(a2, CONTROL_MAX);
  const uint64_t control_mark =
      at_most(a3, CONTROL_MAX) | at_most(a4, CONTROL_MAX) | at_most(a5, CONTROL_MAX);
  const uint64_t crlf = equal(a3, CR) & equal(a4, LF);
  Utf8Kana r{};
  r.kana = kana;
  r.joined = kana & nonzero(add);
  r.narrow = narrow;
  r.passes = ef & no_bit;
  r.odd = odd;
  r.plain = (kana & (crlf | ~control_mark)) | narrow | (ef & no_bit & ~(control_1 | control_2));
  r.v = v;
  r.first = _mm512_mask_blend_epi8(kana, ascii, bytes(WIDE_UTF8_FIRST));
  r.second = second;
  r.third = third;
  return r;
}

/// Converts the vector block at `p` if every stop of it but its first `skip`
/// bytes (which the block before consumed), `live`, is a half-width katakana
/// that the reading rules leave alone or an EF that starts no character that
/// converts; returns false, having written nothing, if not (as the AVX2
/// kernel's convert_kana_block). Of those, the ones with a byte up to
/// CONTROL_MAX among the five after them (`exact`) must be characters whose
/// conversion no such byte changes (Utf8Kana::plain). Writes the output at `o` and moves it on;
/// `end` is set to where the input consumed ends, from `p`. Reads 69 bytes at
/// `p`; stores up to 64 bytes past the output.
[[gnu::always_inline]] inline bool convert_kana_block(const uint8_t* p, uint64_t live,
                                                      uint64_t exact, int skip, uint8_t*& o,
                                                      int& end, const KernelTables& t) {
  const Utf8Kana x = utf8_kana(p, t);
  const uint64_t kana = x.kana & ~below(skip);
  const uint64_t narrow = x.narrow & ~below(skip);
  // The characters of the tables' utf8_fixed_in, each and all: looked for
  // only where the stops hold others. They look at no byte after their own.
  uint64_t fixed_at[KernelTables::UTF8_FIXED_MAX] = {};
  uint64_t fixed = 0;
  if (const uint64_t rest = live & ~(kana | narrow | x.passes); rest != 0) {
    const __m512i a1 = load(p + 1), a2 = load(p + 2);
    for (int k = 0; k < t.utf8_fixed_count; ++k) {
      const utf8::Bytes3& in = t.utf8_fixed_in[k];
      fixed_at[k] = equal(x.v, in.b[0]) & equal(a1, in.b[1]) & equal(a2, in.b[2]) & ~below(skip);
      fixed |= fixed_at[k];
    }
    if ((rest & ~fixed) != 0) return false;
  }
  if ((exact & ~(x.plain | fixed)) != 0) return false;
  if (t.utf8_odd && (x.odd & live) != 0) return false;
  const uint64_t joined = x.joined & kana;
  // The last character may run past the block: its output bytes that fall in
  // the block are written with the rest, those past it (`spill`, below)
  // after them, and the bytes of its mark past the block are consumed.
  const uint64_t whole = kana | narrow;
  const int last = highest(whole | fixed | 1);
  const int last_end = last + ((joined >> last & 1) != 0 ? 6 : 3);
  end = last_end > 64 ? last_end : 64;
  const uint64_t whole_kana = whole & kana, whole_narrow = whole & narrow;
  __m512i out = _mm512_mask_blend_epi8(whole, x.v, x.first);
  out = _mm512_mask_permutexvar_epi8(out, whole_kana << 1, load(SHIFT_1.bytes), x.second);
  out = _mm512_mask_permutexvar_epi8(out, whole_kana << 2, load(SHIFT_2.bytes), x.third);
  // Each of utf8_fixed_in: its bytes, and those it leaves out dropped.
  uint64_t dropped = 0;
  for (int k = 0; fixed != 0 && k < t.utf8_fixed_count; ++k) {
    const uint64_t at = fixed_at[k];
    if (at == 0) continue;
    const utf8::Bytes3& b = t.utf8_fixed_out[k];
    // One whose output would run past the block (two bytes from its last
    // byte) is left to the stop by stop conversion.
    if (b.size >= 2 && (at >> (65 - b.size)) != 0) return false;
    out = _mm512_mask_mov_epi8(out, at, bytes(b.b[0]));
    if (b.size >= 2) {
      out = _mm512_mask_mov_epi8(out, at << 1, bytes(b.b[1]));
    } else {
      dropped |= at << 1;
    }
    if (b.size >= 3) {
      out = _mm512_mask_mov_epi8(out, at << 2, bytes(b.b[2]));
    } else {
      dropped |= at << 2;
    }
  }
  const uint64_t marks = whole_kana & joined;
  const uint64_t keep = ~below(skip) & ~(marks << 3 | marks << 4 | marks << 5) &
                        ~(whole_narrow << 1 | whole_narrow << 2) & ~dropped;
  _mm512_storeu_si512(static_cast<void*>(o), _mm512_maskz_compress_epi8(keep, out));
  o += count(keep);
  // A katakana at byte 62 spills its third byte, one at 63 its second and third.
  const __m512i tail = _mm512_permutex2var_epi8(x.second, load(SPILL.bytes), x.third);
  const uint32_t spill = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm512_castsi512_si128(tail)));
  const unsigned at_63 = static_cast<unsigned>(whole_kana >> 63);
  const unsigned at_62 = static_cast<unsigned>(whole_kana >> 62) & 1;
  const uint16_t spilled = static_cast<uint16_t>(spill >> (8 * at_63));
  std::memcpy(o, &spilled, 2);
  o += 2 * at_63 + at_62;
  return true;
}

// After the block conversion above, which the loop uses.
#include "convert/kernel_utf8_blocks.inc"

}  // namespace avx512

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

// The code above is compiled with BMI1, BMI2 and POPCNT as well, which every
// processor with these extensions has; each is asked for all the same.
bool available() {
  __builtin_cpu_init();  // may be called from a static constructor, before libgcc's
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0 && __builtin_cpu_supports("avx512vbmi2") != 0 &&
         __builtin_cpu_supports("bmi") != 0 && __builtin_cpu_supports("bmi2") != 0 &&
         __builtin_cpu_supports("popcnt") != 0;
}

}  // namespace

extern constinit const KernelFamily AVX512_KERNELS = {
    available, vector_table<avx512::SjisLoops, avx512::Utf8Loops>(avx512::count_consumed)};

}  // namespace mojiyose

#else
namespace mojiyose {
extern constinit const KernelFamily AVX512_KERNELS = {};
}  // namespace mojiyose
#endif  // __x86_64__
