// The NEON kernel family, "neon" (AArch64 builds, where every processor has
// Arm's Advanced SIMD): the vector-block masks with NEON, and on them the
// same block loops as SSE2 (kernel_vector_blocks.inc, kernel_utf8_blocks.inc),
// by the run's tables (kernel_tables.h). The blocks dense with stops are
// converted whole, as AVX2 converts them, in both readings (convert_dense,
// convert_kana_block); the others stop by stop.

#include "convert/kernel.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel_tables.h"
#include "convert/kernel_vector.h"
#include "convert/utf8_class.h"

namespace mojiyose {
namespace {
namespace neon {

/// The 64 bits of four 16-byte masks (each byte 0x00 or 0xFF), byte k of `v[j]`
/// as bit 16j + k, as SSE2's movemask gives them: each byte keeps its own bit
/// of its group of 8, and pairwise additions gather the groups.
inline uint64_t bits(const uint8x16_t (&v)[4]) {
  static constexpr uint8_t BIT[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t bit = vld1q_u8(BIT);
  const uint8x16_t a = vpaddq_u8(vandq_u8(v[0], bit), vandq_u8(v[1], bit));
  const uint8x16_t b = vpaddq_u8(vandq_u8(v[2], bit), vandq_u8(v[3], bit));
  const uint8x16_t ab = vpaddq_u8(a, b);
  return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(ab, ab)), 0);
}
/// x - lo, as unsigned, is at most hi - lo.
inline uint8x16_t in_range(uint8x16_t x, uint8_t lo, uint8_t hi) {
  return vcleq_u8(vsubq_u8(x, vdupq_n_u8(lo)), vdupq_n_u8(static_cast<uint8_t>(hi - lo)));
}
inline uint8x16_t equal(uint8x16_t x, uint8_t v) {
  return vceqq_u8(x, vdupq_n_u8(v));
}
/// Bytes up to CONTROL_MAX.
inline uint8x16_t control(uint8x16_t x) {
  return vcleq_u8(x, vdupq_n_u8(CONTROL_MAX));
}
/// The first 16 bytes of a table's splat.
inline uint8x16_t vector(const Splat& s) {
  return vld1q_u8(s.bytes);
}
/// x - lo, as unsigned, is at most `span`.
inline uint8x16_t within(uint8x16_t x, const Splat& lo, const Splat& span) {
  return vcleq_u8(vsubq_u8(x, vector(lo)), vector(span));
}

/// The bytes NARROW_LEAD_81 and NARROW_LEAD_82 among 16 bytes `v` whose byte
/// `after` makes a character that becomes one byte: the byte after looked up
/// in the bitmaps of second bytes that convert, as in the AVX2 kernel. The
/// index is the second byte's offset from TRAIL_BASE over 8, and an index of
/// 16 or more (an offset outside the bitmap's 128 codes) looks up nothing.
inline uint8x16_t narrowing_leads(uint8x16_t v, uint8x16_t after, const KernelTables& t) {
  const uint8x16_t offset = vsubq_u8(after, vdupq_n_u8(TRAIL_BASE));
  const uint8x16_t index = vshrq_n_u8(offset, 3);
  const uint8x16_t bit =
      vshlq_u8(vdupq_n_u8(1), vreinterpretq_s8_u8(vandq_u8(offset, vdupq_n_u8(0x07))));
  const uint8x16_t hit81 = vtstq_u8(vqtbl1q_u8(vector(t.trails_81.bitmap), index), bit);
  const uint8x16_t hit82 = vtstq_u8(vqtbl1q_u8(vector(t.trails_82.bitmap), index), bit);
  return vorrq_u8(vandq_u8(equal(v, NARROW_LEAD_81), hit81),
                  vandq_u8(equal(v, NARROW_LEAD_82), hit82));
}

/// The bytes of the katakana range of `t` among 16 bytes `v`.
inline uint8x16_t kana_bytes(uint8x16_t v, const KernelTables& t) {
  return vbicq_u8(within(v, t.kana_min, t.kana_span), vceqq_u8(v, vector(t.kana_hole)));
}

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
[[gnu::always_inline]] inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before,
                                                    const KernelTables& t) {
  uint8x16_t v[4], after[4], stops[4], left[4], lf[4];
  uint8x16_t any_high = vdupq_n_u8(0);
  for (int k = 0; k < 4; ++k) {
    v[k] = vld1q_u8(p + 16 * k);
    after[k] = vld1q_u8(p + 16 * k + 1);
    const uint8x16_t prior = vld1q_u8(before + 16 * k);
    any_high = vorrq_u8(any_high, v[k]);
    lf[k] = equal(v[k], LF);
    const uint8x16_t lone_cr = vbicq_u8(equal(v[k], CR), equal(after[k], LF));
    const uint8x16_t lone_lf = vbicq_u8(lf[k], equal(prior, CR));
    stops[k] = vorrq_u8(vorrq_u8(lone_cr, lone_lf), equal(v[k], CTRL_Z));
  }
  if (vmaxvq_u8(any_high) < 0x80) {
    const uint64_t controls = bits(stops);
    return {0, controls, bits(lf), controls};
  }
  uint8x16_t lead[4];
  for (int k = 0; k < 4; ++k) {
    lead[k] = vorrq_u8(in_range(v[k], LEAD1_MIN, LEAD1_MAX), in_range(v[k], LEAD2_MIN, LEAD2_MAX));
    // A control byte after a lead byte, taken as any byte up to CONTROL_MAX.
    const uint8x16_t lead_left = vandq_u8(lead[k], control(after[k]));
    left[k] = vorrq_u8(stops[k], lead_left);
    stops[k] = vorrq_u8(left[k], vorrq_u8(kana_bytes(v[k], t), narrowing_leads(v[k], after[k], t)));
  }
  return {bits(lead), bits(stops), bits(lf), bits(left)};
}

/// Needs 66 bytes at `p`.
[[gnu::always_inline]] inline Utf8Masks utf8_masks(const uint8_t* p) {
  uint8x16_t firsts[4], others[4], controls[4], cr[4], lf[4], ctrl_z[4];
  for (int k = 0; k < 4; ++k) {
    const uint8x16_t v = vld1q_u8(p + 16 * k);
    const uint8x16_t a1 = vld1q_u8(p + 16 * k + 1);
    const uint8x16_t a2 = vld1q_u8(p + 16 * k + 2);
    const uint8x16_t is_a = equal(v, UTF8_OTHER_A.b[0]);
    const uint8x16_t is_b = equal(v, UTF8_OTHER_B.b[0]);
    const uint8x16_t a =
        vandq_u8(is_a, vandq_u8(equal(a1, UTF8_OTHER_A.b[1]), equal(a2, UTF8_OTHER_A.b[2])));
    const uint8x16_t b =
        vandq_u8(is_b, vandq_u8(equal(a1, UTF8_OTHER_B.b[1]), equal(a2, UTF8_OTHER_B.b[2])));
    const uint8x16_t mark = vandq_u8(equal(a1, utf8::VOICING.b[1]),
                                     equal(vorrq_u8(a2, vdupq_n_u8(1)), utf8::SEMI_VOICING.b[2]));
    firsts[k] = vorrq_u8(vbicq_u8(equal(v, utf8::FIRST_EF), mark), vorrq_u8(a, b));
    others[k] = vorrq_u8(is_a, is_b);
    controls[k] = control(v);
    cr[k] = equal(v, CR);
    lf[k] = equal(v, LF);
    ctrl_z[k] = equal(v, CTRL_Z);
  }
  return {bits(firsts), bits(others), bits(controls), bits(cr), bits(lf), bits(ctrl_z)};
}

/// The LFs of the 64 bytes at `p`.
inline uint64_t lf_bits(const uint8_t* p) {
  uint8x16_t lf[4];
  for (int k = 0; k < 4; ++k) lf[k] = equal(vld1q_u8(p + 16 * k), LF);
  return bits(lf);
}

/// LFs counted in the byte lanes of a vector, as for SSE2.
using LfLanes = uint8x16_t;
constexpr int LF_GROUPS_MAX = 15;
inline LfLanes lf_lanes() {
  return vdupq_n_u8(0);
}
inline bool lf_group(const uint8_t* p, LfLanes& lanes) {
  uint8x16_t sum = vdupq_n_u8(0);
  for (int k = 0; k < 16; ++k) sum = vsubq_u8(sum, equal(vld1q_u8(p + 16 * k), LF));
  lanes = vaddq_u8(lanes, sum);
  return vmaxvq_u8(sum) != 0;
}
inline uint64_t lf_total(LfLanes& lanes) {
  const uint64_t total = vaddlvq_u8(lanes);
  lanes = vdupq_n_u8(0);
  return total;
}

// The dense conversion of a vector block, as the AVX2 kernel's (kernel_avx2.cc):
// every character of the block converted at once. Each byte gets two output
// slots, a high byte (a katakana's first) and a low byte, computed where the
// byte lies, the lookups TBL over a table's 64 or 96 values; the two slots of
// each byte are interleaved by ZIP, and the empty ones squeezed out 8 at a
// time by TBL with the indices of SQUEEZE (kernel_vector.h).
constexpr bool DENSE = true;
/// The fewest stops of a block converted whole (kernel_vector_blocks.inc), as AVX2's.
constexpr int DENSE_MIN = 4;
static_assert(KANA_MAX - KANA_BASE < 64);

/// A 64-value table (Lookup64: the first 16 bytes of each part) as TBL takes it.
inline uint8x16x4_t table_64(const Lookup64& t) {
  return {{vld1q_u8(t.part[0]), vld1q_u8(t.part[1]), vld1q_u8(t.part[2]), vld1q_u8(t.part[3])}};
}

/// The value at `index` (each byte 0-127; 96 and above give a value of no use)
/// of `t`: TBL over its first 64 values, then TBX over the other 32 for the
/// indices that are 64 or more (less 64, the others wrap to 192 or more and
/// keep what TBL gave).
inline uint8x16_t lookup_96(const Lookup96& t, uint8x16_t index) {
  const uint8x16x4_t low = {
      {vld1q_u8(t.part[0]), vld1q_u8(t.part[1]), vld1q_u8(t.part[2]), vld1q_u8(t.part[3])}};
  const uint8x16x2_t high = {{vld1q_u8(t.part[4]), vld1q_u8(t.part[5])}};
  return vqtbx2q_u8(vqtbl4q_u8(low, index), high, vsubq_u8(index, vdupq_n_u8(64)));
}

/// 16 bits of a mask as 16 bytes, 0xFF where the bit is set.
inline uint8x16_t mask_bytes(uint64_t m) {
  static constexpr uint8_t BIT[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t spread =
      vcombine_u8(vdup_n_u8(static_cast<uint8_t>(m)), vdup_n_u8(static_cast<uint8_t>(m >> 8)));
  return vtstq_u8(spread, vld1q_u8(BIT));
}

/// Writes the 16 slots `slots` that the low 16 bits of `keep` keep at `o`;
/// returns their end. Stores 16 bytes at `o`.
inline uint8_t* squeeze(uint8x16_t slots, uint64_t keep, uint8_t* o) {
  const unsigned low = keep & 0xFF, high = keep >> 8 & 0xFF;
  const uint8x16_t shuffle = vreinterpretq_u8_u64(
      vcombine_u64(vcreate_u64(SQUEEZE.low[low]), vcreate_u64(SQUEEZE.high[high])));
  const uint8x16_t packed = vqtbl1q_u8(slots, shuffle);
  vst1_u8(o, vget_low_u8(packed));
  o += SQUEEZE.kept[low];
  vst1_u8(o, vget_high_u8(packed));
  return o + SQUEEZE.kept[high];
}

/// Whether the 64 bytes at `p` hold the tables' odd pair (a katakana and the
/// mark after it that the nibble tables cannot hold), its mark up to the byte
/// after them; as any bytes, not only where characters start.
inline bool has_odd_pair(const uint8_t* p, const KernelTables& t) {
  uint8x16_t pairs = vdupq_n_u8(0);
  for (int k = 0; k < 4; ++k) {
    pairs = vorrq_u8(pairs, vandq_u8(equal(vld1q_u8(p + 16 * k), t.odd_kana),
                                     equal(vld1q_u8(p + 16 * k + 1), t.odd_mark)));
  }
  return vmaxvq_u8(pairs) != 0;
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
  stops &= ~below(skip);
  const uint8x16x4_t kana_low_table = table_64(t.kana_low);
  const uint8x16x4_t voicing_table = table_64(t.kana_voicing);
  uint8x16_t in_range[4], kana_at[4], added[4], low[4], high[4];
  for (int k = 0; k < 4; ++k) {
    const uint8x16_t v = vld1q_u8(p + 16 * k), after = vld1q_u8(p + 16 * k + 1);
    const uint8x16_t stop_at = mask_bytes(stops >> 16 * k);
    // A stop that is not in the katakana range is a character that becomes
    // one byte; one in it whose full-width code is none (0: a hole of the
    // range) stays as it is.
    in_range[k] = vandq_u8(kana_bytes(v, t), stop_at);
    const uint8x16_t offset = vandq_u8(vsubq_u8(v, vdupq_n_u8(KANA_BASE)), vdupq_n_u8(0x3F));
    const uint8x16_t wide_low = vqtbl4q_u8(kana_low_table, offset);
    kana_at[k] = t.kana_holes ? vandq_u8(in_range[k], vtstq_u8(wide_low, wide_low)) : in_range[k];
    const uint8x16_t narrow_at = vbicq_u8(stop_at, in_range[k]);
    // A voicing mark after a katakana adds its nibble of the table to the code.
    const uint8x16_t voicing = vqtbl4q_u8(voicing_table, offset);
    const uint8x16_t with_mark = vandq_u8(equal(after, VOICING_MARK), voicing);
    const uint8x16_t with_semi = vandq_u8(equal(after, SEMI_VOICING_MARK), vshrq_n_u8(voicing, 4));
    const uint8x16_t add = vandq_u8(vorrq_u8(with_mark, with_semi), vdupq_n_u8(0x0F));
    added[k] = vtstq_u8(add, add);
    // The one byte of a character that becomes one: from the table for 0x81,
    // from the ranges for 0x82 (the second byte less 0x1F, less 0x20 from 0x80).
    const uint8x16_t trail = vandq_u8(vsubq_u8(after, vdupq_n_u8(TRAIL_BASE)), vdupq_n_u8(0x7F));
    const uint8x16_t from_80 = vreinterpretq_u8_s8(vshrq_n_s8(vreinterpretq_s8_u8(after), 7));
    const uint8x16_t narrow_82 = vaddq_u8(vsubq_u8(after, vdupq_n_u8(0x1F)), from_80);
    const uint8x16_t one_byte =
        vbslq_u8(equal(v, NARROW_LEAD_81), lookup_96(t.narrow_81, trail), narrow_82);
    low[k] = vbslq_u8(kana_at[k], vaddq_u8(wide_low, add), vbslq_u8(narrow_at, one_byte, v));
    // The first byte of a katakana's full-width code: one for all, or by katakana.
    high[k] = t.kana_high_varies ? vqtbl4q_u8(table_64(t.kana_high), offset)
                                 : vdupq_n_u8(t.kana_high_splat.bytes[0]);
  }
  const uint64_t kana = bits(kana_at);
  const uint64_t narrow = stops & ~bits(in_range);
  // The byte after a voiced pair's katakana, or after the lead byte of a
  // character that becomes one byte, is taken with it.
  const uint64_t joined = (kana & bits(added)) | narrow;
  taken = joined >> 63;
  const uint64_t keep_low = ~(joined << 1) & ~below(skip);
  // Each byte's two slots, its high byte (a katakana's) first; the slots to
  // keep are interleaved the same way, so that their mask is a `bits`.
  uint8x16_t keep_slots[2][4];  // the slots of bytes 0-31, and of bytes 32-63
  for (int k = 0; k < 4; ++k) {
    const uint8x16_t keep_low_at = mask_bytes(keep_low >> 16 * k);
    keep_slots[k / 2][2 * (k % 2)] = vzip1q_u8(kana_at[k], keep_low_at);
    keep_slots[k / 2][2 * (k % 2) + 1] = vzip2q_u8(kana_at[k], keep_low_at);
  }
  const uint64_t keeps[2] = {bits(keep_slots[0]), bits(keep_slots[1])};
  for (int k = 0; k < 4; ++k) {
    const uint64_t keep = keeps[k / 2] >> 32 * (k % 2);
    o = squeeze(vzip1q_u8(high[k], low[k]), keep, o);
    o = squeeze(vzip2q_u8(high[k], low[k]), keep >> 16, o);
  }
  return o;
}

/// Copies the 64 bytes at `from` to `o`.
inline void copy_block(uint8_t* o, const uint8_t* from) {
  for (int k = 0; k < 4; ++k) vst1q_u8(o + 16 * k, vld1q_u8(from + 16 * k));
}

#include "convert/kernel_vector_blocks.inc"
// The half-width katakana of UTF-8 text converted a vector block at a time,
// as the AVX2 kernel's convert_kana_block (kernel_avx2.cc, which says what
// each conversion is): each byte computed where it lies, the second and third
// bytes of a katakana's full-width code moved to their places by EXT, the
// bytes that a voicing mark or a character that becomes one byte drops
// squeezed out as in the dense Shift_JIS block.
constexpr bool UTF8_DENSE = true;

/// What the 64 bytes at `q` hold, 16 bytes to a vector (as Utf8KanaHalf of
/// the AVX2 kernel): the katakana (0xFF bytes where one starts), those that
/// take a voicing mark, the full-width characters that become one byte, the
/// bytes 0xEF that start no character that converts, the tables' odd pair;
/// and the output bytes at the byte where each character starts.
struct Utf8Kana {
  uint8x16_t v[4], kana[4], joined[4], narrow[4], passes[4], odd[4];
  uint8x16_t first[4], second[4], third[4];
};

[[gnu::always_inline]] inline Utf8Kana utf8_kana(const uint8_t* q, const KernelTables& t) {
  // Bit n of byte n, for n = 0-3: the bit of a second byte in utf8_converts
  // (TBL gives 0 for an offset of 16 or more).
  static constexpr uint8_t BIT_OF_SECOND[16] = {1, 2, 4, 8};
  static_assert(utf8::EF_SECOND_MAX - utf8::EF_SECOND_MIN < 4);
  const uint8x16x4_t second_table = table_64(t.utf8_second);
  const uint8x16x4_t converts_table = table_64(t.utf8_converts);
  const uint8x16x4_t voicing_table = table_64(t.utf8_voicing);
  const uint8x16x4_t number_table = table_64(t.utf8_number);
  Utf8Kana r;
  for (int k = 0; k < 4; ++k) {
    const uint8_t* const at = q + 16 * k;
    const uint8x16_t v = vld1q_u8(at), a1 = vld1q_u8(at + 1), a2 = vld1q_u8(at + 2);
    const uint8x16_t a3 = vld1q_u8(at + 3), a4 = vld1q_u8(at + 4), a5 = vld1q_u8(at + 5);
    const uint8x16_t index = vandq_u8(a2, vdupq_n_u8(0x3F));
    const uint8x16_t ef = equal(v, utf8::FIRST_EF);
    const uint8x16_t continuation = equal(vandq_u8(a2, vdupq_n_u8(0xC0)), utf8::CONTINUATION_MIN);
    // EF, the second byte the index names (a byte 0x80 or above), a continuation byte.
    const uint8x16_t kana = vandq_u8(vandq_u8(ef, vceqq_u8(a1, vqtbl4q_u8(second_table, index))),
                                     vandq_u8(vtstq_u8(a1, vdupq_n_u8(0x80)), continuation));
    const uint8x16_t second_bit =
        vqtbl1q_u8(vld1q_u8(BIT_OF_SECOND), vsubq_u8(a1, vdupq_n_u8(utf8::EF_SECOND_MIN)));
    const uint8x16_t no_bit =
        vceqq_u8(vandq_u8(vandq_u8(vqtbl4q_u8(converts_table, index), second_bit), continuation),
                 vdupq_n_u8(0));
    const uint8x16_t second_a = equal(a1, NARROW_SECOND_A);
    const uint8x16_t narrow = vbicq_u8(vandq_u8(ef, vorrq_u8(second_a, equal(a1, NARROW_SECOND_B))),
                                       vorrq_u8(no_bit, kana));
    // The ASCII byte: the base, the index, and 64 for the second of the two rows.
    const uint8x16_t ascii = vaddq_u8(vaddq_u8(index, vdupq_n_u8(NARROW_ASCII_BASE)),
                                      vbicq_u8(vdupq_n_u8(0x40), second_a));
    const uint8x16_t mark =
        vandq_u8(vandq_u8(equal(a3, utf8::VOICING.b[0]), equal(a4, utf8::VOICING.b[1])),
                 equal(vorrq_u8(a5, vdupq_n_u8(1)), utf8::SEMI_VOICING.b[2]));
    const uint8x16_t semi = equal(a5, utf8::SEMI_VOICING.b[2]);
    const uint8x16_t voicing = vqtbl4q_u8(voicing_table, index);
    const uint8x16_t add =
        vandq_u8(vandq_u8(vbslq_u8(semi, vshrq_n_u8(voicing, 4), voicing), vdupq_n_u8(0x0F)), mark);
    r.v[k] = v;
    r.kana[k] = kana;
    r.joined[k] = vandq_u8(vtstq_u8(add, add), kana);
    r.narrow[k] = narrow;
    r.passes[k] = vandq_u8(ef, no_bit);
    // The pair the nibbles cannot hold, where the tables have one.
    r.odd[k] = t.utf8_odd ? vandq_u8(vandq_u8(kana, mark),
                                     vandq_u8(vceqq_u8(index, vector(t.utf8_odd_index)),
                                              vceqq_u8(a5, vector(t.utf8_odd_mark))))
                          : vdupq_n_u8(0);
    const uint8x16_t number = vaddq_u8(vqtbl4q_u8(number_table, index), add);
    r.first[k] = vbslq_u8(kana, vdupq_n_u8(WIDE_UTF8_FIRST), ascii);
    r.second[k] = vaddq_u8(vshrq_n_u8(number, 6), vdupq_n_u8(WIDE_UTF8_SECOND));
    r.third[k] = vorrq_u8(vandq_u8(number, vdupq_n_u8(0x3F)), vdupq_n_u8(utf8::CONTINUATION_MIN));
  }
  return r;
}

/// The 64 bytes of `v` moved up by `N` bytes (1 or 2), zeros coming in.
template <int N>
inline void shift_up(uint8x16_t (&v)[4]) {
  for (int k = 3; k > 0; --k) v[k] = vextq_u8(v[k - 1], v[k], 16 - N);
  v[0] = vextq_u8(vdupq_n_u8(0), v[0], 16 - N);
}

/// Converts the vector block at `p` if no stop has a byte up to CONTROL_MAX
/// near it (`exact`) and every stop of it but its first `skip` bytes (which
/// the block before consumed), `live`, is a half-width katakana that the
/// reading rules leave alone, a full-width character that becomes one byte or
/// an EF that starts no character that converts (such as ｰ); returns false,
/// having written nothing, if not. Writes the output at `o` and moves it on;
/// `end` is set to where the input consumed ends, from `p` (64, or past it
/// where the last katakana or its mark ends in the next block). Reads 69
/// bytes at `p`; stores up to 16 bytes past the output.
[[gnu::always_inline]] inline bool convert_kana_block(const uint8_t* p, uint64_t live,
                                                      uint64_t exact, int skip, uint8_t*& o,
                                                      int& end, const KernelTables& t) {
  if (exact != 0) return false;  // a byte up to CONTROL_MAX near a stop: stop by stop
  const Utf8Kana x = utf8_kana(p, t);
  const uint64_t kana = bits(x.kana) & ~below(skip);
  const uint64_t narrow = bits(x.narrow) & ~below(skip);
  if ((live & ~(kana | narrow | bits(x.passes))) != 0) return false;
  if (t.utf8_odd && (bits(x.odd) & live) != 0) return false;
  const uint64_t joined = bits(x.joined) & kana;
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
  uint8x16_t starts[4], second[4], third[4];
  for (int k = 0; k < 4; ++k) {
    starts[k] = mask_bytes(whole >> 16 * k);
    const uint8x16_t kana_at = vandq_u8(x.kana[k], starts[k]);
    second[k] = vandq_u8(x.second[k], kana_at);
    third[k] = vandq_u8(x.third[k], kana_at);
  }
  shift_up<1>(second);
  shift_up<2>(third);
  // The slots that are no katakana's second or third byte are zero there.
  uint8x16_t out[4];
  for (int k = 0; k < 4; ++k) {
    out[k] = vbslq_u8(starts[k], x.first[k], x.v[k]);
    out[k] = vbslq_u8(vtstq_u8(second[k], second[k]), second[k], out[k]);
    out[k] = vbslq_u8(vtstq_u8(third[k], third[k]), third[k], out[k]);
  }
  const uint64_t marks = whole_kana & joined;
  const uint64_t keep = ~below(skip) & ~(marks << 3 | marks << 4 | marks << 5) &
                        ~(whole_narrow << 1 | whole_narrow << 2);
  if (keep == ~0ULL) {
    for (int k = 0; k < 4; ++k) vst1q_u8(o + 16 * k, out[k]);
    o += 64;
  } else {
    for (int k = 0; k < 4; ++k) o = squeeze(out[k], keep >> 16 * k, o);
  }
  end = 64;
  if (whole != (kana | narrow)) {
    end = convert_cut_utf8(p, last, last_length, (narrow >> last & 1) != 0, t, o);
  }
  return true;
}

// After the block conversion above, which the loop uses; it uses the names of
// the Shift_JIS one.
#include "convert/kernel_utf8_blocks.inc"

}  // namespace neon

// Advanced SIMD is part of AArch64 itself.
bool always() {
  return true;
}

}  // namespace

extern constinit const KernelFamily NEON_KERNELS = {
    always, vector_table<neon::SjisLoops, neon::Utf8Loops>(neon::count_consumed)};

}  // namespace mojiyose

#else
namespace mojiyose {
extern constinit const KernelFamily NEON_KERNELS = {};
}  // namespace mojiyose
#endif  // __aarch64__
