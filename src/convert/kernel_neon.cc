// The NEON kernel family, "neon" (AArch64 builds, where every processor has
// Arm's Advanced SIMD): the vector-block masks with NEON, and on them the
// same block loops as SSE2 (kernel_vector_blocks.inc, kernel_utf8_blocks.inc),
// by the run's tables (kernel_tables.h). Like SSE2, the blocks are converted
// stop by stop (no dense conversion).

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

/// Needs 65 bytes at `p`, and at `before` the 64 bytes before each of them:
/// each byte is looked at together with the byte after it and the byte before.
[[gnu::always_inline]] inline BlockMasks load_masks(const uint8_t* p, const uint8_t* before,
                                                    const KernelTables& t) {
  uint8x16_t v[4], after[4], stops[4], lf[4];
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
  if (vmaxvq_u8(any_high) < 0x80) return {0, bits(stops), bits(lf), 0};
  uint8x16_t lead[4];
  for (int k = 0; k < 4; ++k) {
    lead[k] = vorrq_u8(in_range(v[k], LEAD1_MIN, LEAD1_MAX), in_range(v[k], LEAD2_MIN, LEAD2_MAX));
    const uint8x16_t kana =
        vbicq_u8(within(v[k], t.kana_min, t.kana_span), vceqq_u8(v[k], vector(t.kana_hole)));
    // As with SSE2, the second bytes are taken by range: a few more characters
    // become stops, and stop_code finds that they stay as they are.
    const uint8x16_t c81 =
        vandq_u8(equal(v[k], NARROW_LEAD_81), within(after[k], t.trails_81.min, t.trails_81.span));
    const uint8x16_t c82 =
        vandq_u8(equal(v[k], NARROW_LEAD_82), within(after[k], t.trails_82.min, t.trails_82.span));
    // A control byte after a lead byte, taken as any byte up to CONTROL_MAX.
    const uint8x16_t lead_stops =
        vorrq_u8(vorrq_u8(c81, c82), vandq_u8(lead[k], control(after[k])));
    stops[k] = vorrq_u8(stops[k], vorrq_u8(kana, lead_stops));
  }
  return {bits(lead), bits(stops), bits(lf), 0};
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

/// The blocks are converted stop by stop.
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
  for (int k = 0; k < 4; ++k) vst1q_u8(o + 16 * k, vld1q_u8(from + 16 * k));
}

/// The katakana of UTF-8 text are converted stop by stop.
constexpr bool UTF8_DENSE = false;
[[maybe_unused]] inline bool convert_kana_block(const uint8_t*, uint64_t, uint64_t, int, uint8_t*&,
                                                int&, const KernelTables&) {
  return false;
}

#include "convert/kernel_vector_blocks.inc"
// The UTF-8 loop uses the names of the Shift_JIS one.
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
