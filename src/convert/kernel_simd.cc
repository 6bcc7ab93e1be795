// The SIMD kernels, which look at the text in 64-byte vector blocks. Each
// vector width computes only the byte masks of a vector block (load_masks);
// finding where characters start, which stops to convert and how many pieces a
// vector block holds is the same 64-bit arithmetic for all widths
// (kernel_vector_blocks.inc).

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel.h"
#include "convert/utf8_class.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define MOJIYOSE_X86 1
#endif
#if defined(__aarch64__)
#include <arm_neon.h>
#define MOJIYOSE_NEON 1
#endif

namespace mojiyose {
namespace {

/// The bytes of one vector block.
constexpr std::size_t VECTOR_BLOCK = 64;

/// What a vector block holds, one bit per byte. Where characters start is
/// worked out from `lead`; a bit of `stops` counts only where a character starts.
struct BlockMasks {
  uint64_t lead;   ///< bytes in the lead-byte ranges
  uint64_t stops;  ///< bytes that are a stop if a character starts there (see stop_code):
                   ///< half-width katakana, 0x81 or 0x82 with a second byte that may make
                   ///< a one-byte character, a lead byte with a control byte after it,
                   ///< Ctrl-Z, a CR without a LF after it, a LF without a CR before it
  uint64_t lf;
  uint64_t left;  ///< of the stops, those that need the reading rules (DENSE kernels only)
};

/// The second bytes that convert after a lead byte NARROW_LEAD_81 or
/// NARROW_LEAD_82, as the range they lie in and as a bitmap over the 128 codes
/// from `base`.
struct TrailSet {
  uint8_t min = 0xFF, max = 0;
  uint8_t base = 0;
  uint8_t bitmap[16] = {};
};

/// Second bytes lie in 0x40-0xFC; those that convert lie in the 128 codes from here.
constexpr uint8_t TRAIL_BASE = 0x40;

constexpr TrailSet trail_set(const std::array<uint8_t, 256>& row) {
  TrailSet set;
  for (int t = 0; t < 256; ++t) {
    if (row[t] == 0) continue;
    if (t < set.min) set.min = static_cast<uint8_t>(t);
    if (t > set.max) set.max = static_cast<uint8_t>(t);
  }
  set.base = TRAIL_BASE;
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
static_assert(TRAILS_81.min >= TRAIL_BASE && TRAILS_82.min >= TRAIL_BASE &&
                  TRAILS_81.max - TRAIL_BASE < 128 && TRAILS_82.max - TRAIL_BASE < 128,
              "the bitmaps hold 128 codes");

// The vector code finds lead bytes by the two ranges and katakana by their
// range (less the long-vowel mark); both must be exactly the lookup's classes.
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= LEAD1_MIN && b <= LEAD1_MAX) || (b >= LEAD2_MIN && b <= LEAD2_MAX);
    if (lead != (CONVERSION_LOOKUP.byte_class[b] == ByteClass::Lead)) return false;
    const bool kana = b >= KANA_MIN && b <= KANA_MAX && b != LONG_VOWEL_MARK;
    if (kana != (CONVERSION_LOOKUP.byte_class[b] == ByteClass::Kana)) return false;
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

/// Counts the pieces of the bytes of a vector block in `range` (bits from 0
/// up), whose LFs are `lf_all` and whose last byte is a CR if `last_cr`. Before
/// a stop every CR is followed by a LF, so it is not delivered, and every LF
/// ends a piece.
inline void count_pieces(uint64_t lf_all, uint64_t last_cr, uint64_t range, PieceCounter& pieces) {
  const uint64_t lf = lf_all & range;
  const uint64_t cr = lf >> 1 | last_cr << 63;
  const uint64_t delivered = range & ~cr;
  if (lf == 0) {
    pieces.add_run(count(delivered));
    return;
  }
  if (pieces.fill + 64 < LINE_PIECE_MAX) {
    // The first line cannot reach a piece's length: every LF ends one piece.
    pieces.pieces += count(lf);
  } else {
    pieces.add_line(count(delivered & below(lowest(lf) + 1)));
    pieces.pieces += count(lf) - 1;
  }
  pieces.fill = count(delivered >> highest(lf) >> 1);
}

/// What a stop becomes, packed: the output bytes in order, how many there are
/// and how many input bytes they replace. Nothing consumed: the character
/// stays as it is; LEFT: a stop that needs the reading rules, where the kernel
/// ends.
struct StopCode {
  uint32_t packed;

  static constexpr StopCode make(uint8_t first, uint8_t second, unsigned out, unsigned in) {
    return {static_cast<uint32_t>(first | second << 8 | out << 16 | in << 24)};
  }
  static const StopCode LEFT;

  std::size_t consumed() const { return packed >> 24; }
  bool left() const;
  /// Writes the output bytes at `o` (two are always stored) and returns the end.
  uint8_t* put(uint8_t* o) const {
    o[0] = static_cast<uint8_t>(packed);
    o[1] = static_cast<uint8_t>(packed >> 8);
    return o + (packed >> 16 & 0xFF);
  }
};
inline constexpr StopCode StopCode::LEFT = StopCode::make(0, 0, 0, 1);
inline bool StopCode::left() const {
  return packed == LEFT.packed;
}

/// The kinds of byte after a half-width katakana, as KanaStops tells them apart.
enum AfterKana : uint8_t {
  OTHER_AFTER,    ///< any byte not named below: the katakana converts alone
  VOICING_AFTER,  ///< ﾞ: a voiced pair, where the table has one
  SEMI_AFTER,     ///< ﾟ: a semi-voiced pair, where the table has one
  CONTROL_AFTER,  ///< CR or Ctrl-Z: the reading rules decide what follows
  AFTER_KANA_KINDS
};

/// The conversions of half-width katakana as stops, by the katakana and the
/// kind of byte after it. Built from the width tables.
struct KanaStops {
  uint8_t after_kind[256];  ///< an AfterKana for each byte
  StopCode entry[256][AFTER_KANA_KINDS];
};

constexpr KanaStops build_kana_stops() {
  KanaStops t{};
  t.after_kind[VOICING_MARK] = VOICING_AFTER;
  t.after_kind[SEMI_VOICING_MARK] = SEMI_AFTER;
  t.after_kind[CR] = CONTROL_AFTER;
  t.after_kind[CTRL_Z] = CONTROL_AFTER;
  const ConversionLookup& lookup = CONVERSION_LOOKUP;
  for (int b = 0; b < 256; ++b) {
    for (StopCode& code : t.entry[b]) code = StopCode::LEFT;
    if (lookup.byte_class[b] != ByteClass::Kana) continue;
    const uint16_t wide = lookup.kana_wide[b];
    const StopCode plain = StopCode::make(wide >> 8, wide & 0xFF, 2, 1);
    t.entry[b][OTHER_AFTER] = plain;
    const uint16_t voiced = lookup.voiced_wide[b];
    t.entry[b][VOICING_AFTER] = voiced ? StopCode::make(voiced >> 8, voiced & 0xFF, 2, 2) : plain;
    const uint16_t semi = lookup.semi_voiced_wide[b];
    t.entry[b][SEMI_AFTER] = semi ? StopCode::make(semi >> 8, semi & 0xFF, 2, 2) : plain;
  }
  return t;
}

constexpr KanaStops KANA_STOPS = build_kana_stops();

/// The rows of LeadStops: the lead bytes with characters that become one byte,
/// and all other lead bytes.
enum LeadRow : uint8_t { OTHER_ROW, ROW_81, ROW_82, LEAD_ROWS };

/// The conversions of lead bytes as stops, by the lead byte's row and the byte
/// after it: the one byte the character becomes, nothing (it stays as it is),
/// or LEFT when a CR, LF or Ctrl-Z follows. Built from the width tables.
struct LeadStops {
  uint8_t row[256];  ///< a LeadRow for each byte
  StopCode entry[LEAD_ROWS][256];
};

constexpr LeadStops build_lead_stops() {
  LeadStops t{};
  t.row[NARROW_LEAD_81] = ROW_81;
  t.row[NARROW_LEAD_82] = ROW_82;
  const ConversionLookup& lookup = CONVERSION_LOOKUP;
  for (int after = 0; after < 256; ++after) {
    const StopCode unchanged =
        is_control(static_cast<uint8_t>(after)) ? StopCode::LEFT : StopCode::make(0, 0, 0, 0);
    t.entry[OTHER_ROW][after] = unchanged;
    const uint8_t n81 = lookup.narrow_81[after];
    const uint8_t n82 = lookup.narrow_82[after];
    t.entry[ROW_81][after] = n81 != 0 ? StopCode::make(n81, 0, 1, 2) : unchanged;
    t.entry[ROW_82][after] = n82 != 0 ? StopCode::make(n82, 0, 1, 2) : unchanged;
  }
  return t;
}

constexpr LeadStops LEAD_STOPS = build_lead_stops();

/// What a vector block of UTF-8 text holds, one bit per byte (utf8_masks);
/// the loop works out the stops from them (utf8_stops).
struct Utf8Masks {
  uint64_t firsts;   ///< 0xEF but the voicing marks (which never convert themselves: the
                     ///< katakana before one looks at it), and the first byte of the two
                     ///< characters outside U+FF00-U+FFFF that convert
  uint64_t others;   ///< the first bytes of those two characters, 0xE2 and 0xE3
  uint64_t control;  ///< bytes up to CONTROL_MAX
  uint64_t cr, lf, ctrl_z;
};

/// The two characters outside U+FF00-U+FFFF that convert (utf8_class.h checks
/// that they start with 0xE2 and 0xE3).
constexpr utf8::Bytes3 UTF8_OTHER_A = utf8::UTF8_LOOKUP.others[0].in;
constexpr utf8::Bytes3 UTF8_OTHER_B = utf8::UTF8_LOOKUP.others[1].in;

/// How far `run_blocks` got.
struct BlockRun {
  std::size_t length;  ///< bytes consumed
  bool stopped;        ///< ended at a stop that needs the reading rules, not near the end
};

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

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before) {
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
    const __m128i kana =
        _mm_andnot_si128(equal(v[k], LONG_VOWEL_MARK), in_range(v[k], KANA_MIN, KANA_MAX));
    // Without a byte shuffle the second bytes are taken by range: a few more
    // characters become stops, and stop_code finds that they stay as they are.
    const __m128i c81 = _mm_and_si128(equal(v[k], NARROW_LEAD_81),
                                      in_range(after[k], TRAILS_81.min, TRAILS_81.max));
    const __m128i c82 = _mm_and_si128(equal(v[k], NARROW_LEAD_82),
                                      in_range(after[k], TRAILS_82.min, TRAILS_82.max));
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
inline Utf8Masks utf8_masks(const uint8_t* p) {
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

/// SSE2 has no byte shuffle: its vector blocks are converted stop by stop.
constexpr bool DENSE = false;
inline uint8_t* convert_dense(const uint8_t*, uint64_t, int, uint64_t&, uint8_t* o) {
  return o;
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
[[maybe_unused]] inline bool convert_kana_block(const uint8_t*, uint64_t, int, uint8_t*&, int&) {
  return false;
}

#include "convert/kernel_vector_blocks.inc"
// The UTF-8 loop uses the names of the Shift_JIS one.
#include "convert/kernel_utf8_blocks.inc"

}  // namespace sse2

// Everything defined from here to the end of the AVX2 namespace may use AVX2.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif

namespace avx2 {

/// A byte repeated over a vector, kept in memory so that it is an operand of
/// the instructions rather than a register of its own.
struct alignas(32) Splat {
  uint8_t bytes[32];
};
constexpr Splat splat(uint8_t v) {
  Splat s{};
  for (uint8_t& b : s.bytes) b = v;
  return s;
}
constexpr Splat bitmap_splat(const TrailSet& set) {
  Splat s{};
  for (int k = 0; k < 32; ++k) s.bytes[k] = set.bitmap[k % 16];
  return s;
}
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
constexpr Splat K_KANA = splat(KANA_MIN), K_KANA_SPAN = splat(KANA_MAX - KANA_MIN);
constexpr Splat K_LONG_VOWEL = splat(LONG_VOWEL_MARK), K_TRAIL = splat(TRAIL_BASE);
constexpr Splat K_0F = splat(0x0F), K_07 = splat(0x07), K_80 = splat(0x80);
constexpr Splat K_BITMAP_81 = bitmap_splat(TRAILS_81), K_BITMAP_82 = bitmap_splat(TRAILS_82);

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

/// The half-width katakana among 32 bytes `v`.
inline __m256i kana_bytes(__m256i v) {
  return _mm256_andnot_si256(_mm256_cmpeq_epi8(v, k(K_LONG_VOWEL)), within(v, K_KANA, K_KANA_SPAN));
}

/// The bytes NARROW_LEAD_81 and NARROW_LEAD_82 among 32 bytes `v` whose byte
/// `after` makes a character that becomes one byte.
inline __m256i narrowing_leads(__m256i v, __m256i after) {
  // Whether the byte after is in the bitmap of second bytes that convert,
  // looked up for both narrowing lead bytes at once. An index with its top bit set looks
  // up nothing, so bytes outside the 128 codes of the bitmaps never match.
  const __m256i offset = _mm256_sub_epi8(after, k(K_TRAIL));
  const __m256i index = _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(offset, 3), k(K_0F)),
                                        _mm256_and_si256(offset, k(K_80)));
  const __m256i bit = _mm256_shuffle_epi8(k(BIT_OF), _mm256_and_si256(offset, k(K_07)));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i miss81 =
      _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(k(K_BITMAP_81), index), bit), zero);
  const __m256i miss82 =
      _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(k(K_BITMAP_82), index), bit), zero);
  return _mm256_or_si256(_mm256_andnot_si256(miss81, _mm256_cmpeq_epi8(v, k(K_81))),
                         _mm256_andnot_si256(miss82, _mm256_cmpeq_epi8(v, k(K_82))));
}

inline void high_half(Half& h, __m256i v, __m256i after) {
  h.lead = _mm256_or_si256(within(v, K_81, K_LEAD1_SPAN), within(v, K_LEAD2, K_LEAD2_SPAN));
  const __m256i kana = kana_bytes(v);
  const __m256i converts = narrowing_leads(v, after);
  // A control byte after a lead byte, taken as any byte up to CONTROL_MAX.
  const __m256i control_after = _mm256_cmpeq_epi8(_mm256_min_epu8(after, k(K_CONTROL_MAX)), after);
  const __m256i lead_left = _mm256_and_si256(h.lead, control_after);
  h.stops = _mm256_or_si256(h.stops, _mm256_or_si256(kana, _mm256_or_si256(converts, lead_left)));
  h.left = _mm256_or_si256(h.left, lead_left);
}

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before) {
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
  high_half(x, a, a_after);
  high_half(y, b, b_after);
  return {bits(x.lead, y.lead), bits(x.stops, y.stops), bits(x.lf, y.lf), bits(x.left, y.left)};
}

#include "convert/kernel_dense_avx2.inc"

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
inline Utf8Masks utf8_masks(const uint8_t* p) {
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

/// A SIMD kernel: whole vector blocks with `RUN_BLOCKS`, then the scalar kernel
/// over the few bytes at the end of the text that make no whole vector block.
template <BlockRun (*RUN_BLOCKS)(const uint8_t*, std::size_t, PieceCounter&, SpanWriter&)>
std::size_t vector_kernel(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                          SpanWriter& out) {
  const BlockRun run = RUN_BLOCKS(text, n, pieces, out);
  if (run.stopped) return run.length;
  return run.length + kernel_scalar(text + run.length, n - run.length, pieces, out);
}

}  // namespace

#ifdef MOJIYOSE_X86
std::size_t kernel_sse2(const uint8_t* text, std::size_t n, PieceCounter& pieces, SpanWriter& out) {
  return vector_kernel<sse2::run_blocks>(text, n, pieces, out);
}

std::size_t kernel_avx2(const uint8_t* text, std::size_t n, PieceCounter& pieces, SpanWriter& out) {
  return vector_kernel<avx2::run_blocks>(text, n, pieces, out);
}
#endif

/// The same for UTF-8 text.
template <BlockRun (*RUN_BLOCKS)(const uint8_t*, std::size_t, PieceCounter&, SpanWriter&)>
std::size_t vector_kernel_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                               SpanWriter& out) {
  const BlockRun run = RUN_BLOCKS(text, n, pieces, out);
  if (run.stopped) return run.length;
  return run.length + kernel_scalar_utf8(text + run.length, n - run.length, pieces, out);
}

#ifdef MOJIYOSE_X86
std::size_t kernel_sse2_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out) {
  return vector_kernel_utf8<sse2::run_blocks_utf8>(text, n, pieces, out);
}

std::size_t kernel_avx2_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out) {
  return vector_kernel_utf8<avx2::run_blocks_utf8>(text, n, pieces, out);
}

#endif  // MOJIYOSE_X86

#ifdef MOJIYOSE_NEON
std::size_t kernel_neon(const uint8_t* text, std::size_t n, PieceCounter& pieces, SpanWriter& out) {
  return vector_kernel<neon::run_blocks>(text, n, pieces, out);
}

std::size_t kernel_neon_utf8(const uint8_t* text, std::size_t n, PieceCounter& pieces,
                             SpanWriter& out) {
  return vector_kernel_utf8<neon::run_blocks_utf8>(text, n, pieces, out);
}
#endif  // MOJIYOSE_NEON

#endif  // MOJIYOSE_X86 || MOJIYOSE_NEON

}  // namespace mojiyose
