#pragma once

// What the SIMD kernel families of every vector width share (kernel_sse2.cc,
// kernel_avx2.cc, kernel_avx512.cc, kernel_neon.cc): the masks a vector block
// is looked at through, the 64-bit arithmetic on them, the squeeze table of
// the dense conversions, and the wrappers that make a family's table of its
// vector-block loops. Internal to those files: everything here has internal
// linkage, so that each file compiles it for its own instruction set and no
// copy built for one processor is linked into code run on another.

#include <cstring>

#include "convert/byte_class.h"
#include "convert/kernel.h"
#include "convert/kernel_tables.h"
#include "convert/utf8_class.h"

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

// The vector code finds lead bytes by the two ranges; they must be exactly the
// lookup's class (which no choice of classes changes).
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= LEAD1_MIN && b <= LEAD1_MAX) || (b >= LEAD2_MIN && b <= LEAD2_MAX);
    if (lead != (CONVERSION_LOOKUP.byte_class[b] == ByteClass::Lead)) return false;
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
/// up), whose LFs are `lf_all` and whose last byte is a CR if `last_cr`. In
/// what a kernel consumed every CR is followed by a LF, so it is not
/// delivered, and every LF ends a piece.
inline void count_pieces(uint64_t lf_all, uint64_t last_cr, uint64_t range, PieceCounter& pieces) {
  const uint64_t lf = lf_all & range;
  const uint64_t cr = lf >> 1 | last_cr << 63;
  const uint64_t delivered = range & ~cr;
  if (pieces.fill + 64 < LINE_PIECE_MAX) [[likely]] {
    // The first line cannot reach a piece's length: every LF ends one piece.
    // Without a branch on whether there is a LF, which lines make unforeseeable.
    pieces.pieces += static_cast<uint64_t>(count(lf));
    const int last = highest(lf | 1);  // the last LF, where there is one
    const std::size_t before = lf != 0 ? 0 : pieces.fill;
    const uint64_t after = lf != 0 ? delivered >> last >> 1 : delivered;
    pieces.fill = before + static_cast<std::size_t>(count(after));
    return;
  }
  if (lf == 0) {
    pieces.add_run(static_cast<std::size_t>(count(delivered)));
    return;
  }
  pieces.add_line(static_cast<std::size_t>(count(delivered & below(lowest(lf) + 1))));
  pieces.pieces += static_cast<uint64_t>(count(lf) - 1);
  pieces.fill = static_cast<std::size_t>(count(delivered >> highest(lf) >> 1));
}

/// For each 8-bit mask, the positions of its set bits, in order, then 0x80s:
/// the byte shuffle that squeezes 8 slots to those the mask keeps; `high`, the
/// same for the slots 8 to 15 of a 16-byte vector (the dense conversions of
/// AVX2 and NEON, whose shuffles give 0 for an index of 0x80).
struct SqueezeTable {
  uint64_t low[256];
  uint64_t high[256];
  uint8_t kept[256];
};
constexpr SqueezeTable build_squeeze() {
  SqueezeTable t{};
  for (int m = 0; m < 256; ++m) {
    uint64_t s = 0, h = 0;
    int n = 0;
    for (int b = 0; b < 8; ++b) {
      if (m >> b & 1) {
        s |= static_cast<uint64_t>(b) << (8 * n);
        h |= static_cast<uint64_t>(8 + b) << (8 * n);
        ++n;
      }
    }
    for (int j = n; j < 8; ++j) {
      s |= uint64_t{0x80} << (8 * j);
      h |= uint64_t{0x80} << (8 * j);
    }
    t.low[m] = s;
    t.high[m] = h;
    t.kept[m] = static_cast<uint8_t>(n);
  }
  return t;
}
constexpr SqueezeTable SQUEEZE = build_squeeze();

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

/// The second bytes of the full-width characters that the UTF-8 block
/// conversions (convert_kana_block) convert, and what the first of them becomes: the ASCII byte
/// NARROW_ASCII_BASE above the number (second byte - 0xBC) * 64 + (third byte - 0x80). The others
/// that convert (￣, ￥) are left to the stop by stop conversion.
constexpr uint8_t NARROW_SECOND_A = utf8::EF_SECOND_MIN, NARROW_SECOND_B = utf8::EF_SECOND_MIN + 1;
constexpr uint8_t NARROW_ASCII_BASE = 0x20;
// So for every class that may be chosen.
static_assert([] {
  const utf8::Utf8Lookup all =
      utf8::build_lookup(make_lookup(ALL_CLASSES, std::array<KeptCode, 0>{}));
  for (int i = 0; i < 128; ++i) {
    const utf8::Entry& e = all.ff[i];
    if (e.kind != utf8::Entry::Narrow) continue;
    if (e.out.size != 1 || e.out.b[0] != NARROW_ASCII_BASE + i) return false;
  }
  return true;
}());

/// The end of a UTF-8 block that the dense conversion (convert_dense) took
/// whole but for the character that the block's end cuts, at `p + last`:
/// `narrowed`, a full-width ASCII form (3 bytes), or else a katakana of
/// `last_length` bytes (6 with its voicing mark). The block conversion kept
/// that character's bytes in the block as they are, the last `64 - last` it
/// wrote at `o`; this writes the character's conversion in their place and
/// returns where the block's conversion ends, past the whole character.
inline int convert_cut_utf8(const uint8_t* p, int last, int last_length, bool narrowed,
                            const KernelTables& t, uint8_t*& o) {
  const uint8_t* const at = p + last;
  o -= 64 - last;
  if (narrowed) {
    *o++ = static_cast<uint8_t>(NARROW_ASCII_BASE + (at[1] - utf8::EF_SECOND_MIN) * 64 +
                                (at[2] - utf8::CONTINUATION_MIN));
    return last + 3;
  }
  const int index = at[2] & 0x3F;
  int number = table_at(t.utf8_number, index);
  if (last_length == 6) {
    const int voicing = table_at(t.utf8_voicing, index);
    number += (at[5] == utf8::SEMI_VOICING.b[2] ? voicing >> 4 : voicing) & 0x0F;
  }
  const uint8_t wide[3] = {WIDE_UTF8_FIRST, static_cast<uint8_t>(WIDE_UTF8_SECOND + number / 64),
                           static_cast<uint8_t>(utf8::CONTINUATION_MIN | (number & 0x3F))};
  std::memcpy(o, wide, 3);
  o += 3;
  return last + last_length;
}

/// How far `run_blocks` got.
struct BlockRun {
  std::size_t length;  ///< bytes consumed
  bool stopped;        ///< ended at a stop that needs the reading rules, not near the end
};

/// A SIMD kernel: whole vector blocks with `RUN_BLOCKS`, then the scalar kernel
/// over the few bytes at the end of the text that make no whole vector block.
using RunBlocks = BlockRun (*)(const uint8_t*, std::size_t, OutputSink&, const KernelTables&);
template <RunBlocks RUN_BLOCKS, KernelFunction SCALAR>
std::size_t vector_kernel(const uint8_t* text, std::size_t n, OutputSink& out,
                          const KernelTables& tables) {
  const BlockRun run = RUN_BLOCKS(text, n, out, tables);
  if (run.stopped) return run.length;
  return run.length + SCALAR(text + run.length, n - run.length, out, tables);
}

/// The vector-block loop `RUN_BLOCKS` compiled twice: for the default's
/// tables, whose lookups are then constants (no register holds them, and what
/// they decide is decided when compiled), and for any run's.
/// A run where a class converts the other way (`KernelTables::reversed`) is
/// converted by the portable kernel: the vector blocks find the stops of the
/// default direction only.
template <template <const KernelTables*> class Loop, KernelFunction SCALAR>
std::size_t tables_kernel(const uint8_t* text, std::size_t n, OutputSink& out,
                          const KernelTables& tables) {
  if (tables.reversed) return SCALAR(text, n, out, tables);
  if (&tables == &DEFAULT_KERNEL_TABLES) {
    return vector_kernel<Loop<&DEFAULT_KERNEL_TABLES>::run, SCALAR>(text, n, out, tables);
  }
  return vector_kernel<Loop<nullptr>::run, SCALAR>(text, n, out, tables);
}

/// The same for the scans.
template <template <const KernelTables*> class Loop, ScanFunction SCALAR>
ScanRun tables_scan(const uint8_t* text, std::size_t n, const KernelTables& tables,
                    bool rest_of_line, LoneLf lone_lf) {
  if (tables.reversed) return SCALAR(text, n, tables, rest_of_line, lone_lf);
  if (&tables == &DEFAULT_KERNEL_TABLES) {
    return Loop<&DEFAULT_KERNEL_TABLES>::scan(text, n, tables, rest_of_line, lone_lf);
  }
  return Loop<nullptr>::scan(text, n, tables, rest_of_line, lone_lf);
}

/// The table of a vector-width family (KernelTable): the Shift_JIS and the
/// UTF-8 loops of its namespace (SjisLoops, kernel_vector_blocks.inc, and
/// Utf8Loops, kernel_utf8_blocks.inc) made kernels and scans, and its count
/// (count_consumed).
template <template <const KernelTables*> class SJIS, template <const KernelTables*> class UTF8>
constexpr KernelTable vector_table(PieceCount count) {
  return {tables_kernel<SJIS, kernel_scalar>, tables_kernel<UTF8, kernel_scalar_utf8>,
          tables_scan<SJIS, scan_scalar>, tables_scan<UTF8, scan_scalar_utf8>, count};
}

}  // namespace
}  // namespace mojiyose
