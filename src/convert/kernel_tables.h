#pragma once

#include <cstdint>

#include "convert/byte_class.h"
#include "convert/utf8_class.h"

/// The tables the kernels convert by (doc/design.md, "kernel tables"): every
/// one derived from a run's lookups (byte_class.h, utf8_class.h), and so from
/// the width tables, by `make_kernel_tables`, once per run. The default's are
/// `DEFAULT_KERNEL_TABLES`, derived at compile time by the same function: a
/// run with the default classes and one that chose others take the same code.
///
/// The SIMD kernels find the bytes that may convert by ranges and bitmaps that
/// hold every character the run converts, and perhaps a few more (a kept
/// katakana inside the range of those that convert); the stop tables then say
/// that these stay as they are. Plain data: no vector types, so that every
/// build and every kernel may hold them.
namespace mojiyose {

/// A byte repeated over 32 bytes: a vector operand of the SIMD kernels (SSE2
/// loads its first 16 bytes).
struct alignas(32) Splat {
  uint8_t bytes[32];
};
constexpr Splat splat(uint8_t v) {
  Splat s{};
  for (uint8_t& b : s.bytes) b = v;
  return s;
}

/// 64 values, as four 16-byte tables (each repeated in both lanes of a 32-byte
/// vector), and 96 values as six: looked up by byte shuffles.
struct alignas(32) Lookup64 {
  uint8_t part[4][32];
};
struct alignas(32) Lookup96 {
  uint8_t part[6][32];
};

template <typename Table, int PARTS, typename F>
constexpr Table nibble_tables(F value) {
  Table t{};
  for (int k = 0; k < PARTS; ++k) {
    for (int j = 0; j < 32; ++j) t.part[k][j] = value(16 * k + j % 16);
  }
  return t;
}

/// The value at `index` (0 to 16 * PARTS - 1) of a nibble table, read one at a time.
template <typename Table>
constexpr uint8_t table_at(const Table& t, int index) {
  return t.part[index / 16][index % 16];
}

/// Second bytes lie in 0x40-0xFC; those that convert after NARROW_LEAD_81 or
/// NARROW_LEAD_82 lie in the 128 codes from here.
inline constexpr uint8_t TRAIL_BASE = 0x40;

/// The second bytes that convert after NARROW_LEAD_81 or NARROW_LEAD_82, as the
/// range they lie in (`min` to `min + span`; SSE2 takes them so) and as a
/// bitmap over the 128 codes from TRAIL_BASE, repeated in both lanes (AVX2).
struct TrailSet {
  Splat min, span, bitmap;
};

constexpr TrailSet trail_set(const std::array<uint8_t, 256>& row) {
  int lo = 0xFF, hi = 0;
  for (int t = 0; t < 256; ++t) {
    if (row[t] == 0) continue;
    if (t < lo) lo = t;
    if (t > hi) hi = t;
  }
  if (lo > hi) lo = hi = TRAIL_BASE;  // none: the range takes one code, the bitmap none
  TrailSet set{splat(static_cast<uint8_t>(lo)), splat(static_cast<uint8_t>(hi - lo)), {}};
  for (int t = lo; t <= hi; ++t) {
    if (row[t] == 0) continue;
    const int o = t - TRAIL_BASE;
    for (int lane = 0; lane < 32; lane += 16) {
      uint8_t& bits = set.bitmap.bytes[lane + (o >> 3)];
      bits = static_cast<uint8_t>(bits | 1 << (o & 7));
    }
  }
  return set;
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
  static const StopCode UNCHANGED;

  constexpr std::size_t consumed() const { return packed >> 24; }
  constexpr bool left() const;
  /// Writes the output bytes at `o` (two are always stored) and returns the end.
  uint8_t* put(uint8_t* o) const {
    o[0] = static_cast<uint8_t>(packed);
    o[1] = static_cast<uint8_t>(packed >> 8);
    return o + (packed >> 16 & 0xFF);
  }
};
inline constexpr StopCode StopCode::LEFT = StopCode::make(0, 0, 0, 1);
inline constexpr StopCode StopCode::UNCHANGED = StopCode::make(0, 0, 0, 0);
constexpr bool StopCode::left() const {
  return packed == LEFT.packed;
}

/// The kinds of byte after a half-width katakana, as the stop tables tell them apart.
enum AfterKana : uint8_t {
  OTHER_AFTER,    ///< any byte not named below: the katakana converts alone
  VOICING_AFTER,  ///< ﾞ: a voiced pair, where the table has one
  SEMI_AFTER,     ///< ﾟ: a semi-voiced pair, where the table has one
  CONTROL_AFTER,  ///< CR or Ctrl-Z: the reading rules decide what follows
  AFTER_KANA_KINDS
};

/// The rows of the lead-byte stops: the lead bytes with characters that become
/// one byte, and all other lead bytes.
enum LeadRow : uint8_t { OTHER_ROW, ROW_81, ROW_82, LEAD_ROWS };

/// What the characters U+FF00-U+FFFF of UTF-8 text become as stops, by
/// (second byte - 0xBC) * 64 + (third byte - 0x80) and by what follows:
/// nothing that matters, ﾞ, ﾟ. Packed: three output bytes, their count, the
/// input bytes they replace (0: the character stays as it is).
constexpr uint64_t pack_utf8_stop(const utf8::Bytes3& out, unsigned consumed) {
  return static_cast<uint64_t>(out.b[0]) | static_cast<uint64_t>(out.b[1]) << 8 |
         static_cast<uint64_t>(out.b[2]) << 16 | static_cast<uint64_t>(out.size) << 24 |
         static_cast<uint64_t>(consumed) << 32;
}

/// The katakana of Shift_JIS text are looked up by their offset from here.
inline constexpr uint8_t KANA_BASE = 0xA0;
/// The first byte of every character a half-width katakana or punctuation
/// becomes in UTF-8, and the lowest second byte (the second bytes 0x80-0x83
/// are told apart by two bits).
inline constexpr uint8_t WIDE_UTF8_FIRST = 0xE3, WIDE_UTF8_SECOND = 0x80;

/// The index of a half-width katakana (or punctuation) of UTF-8 text in the
/// block tables: the low six bits of its third byte, which its second byte then
/// tells apart (no two share them).
constexpr int utf8_kana_index(int ff_index) {
  return ff_index & 0x3F;
}
/// A character E3 80-83 80-BF as one number 0-255 (the second byte's two low
/// bits, then the third byte's low six bits), so that a voiced katakana is the
/// plain one plus 1 to 15 even where the third byte wraps.
constexpr int wide_utf8_number(const utf8::Bytes3& out) {
  return (out.b[1] - WIDE_UTF8_SECOND) * 64 + (out.b[2] - utf8::CONTINUATION_MIN);
}

/// Every table a kernel converts by.
struct KernelTables {
  ConversionLookup sjis;  ///< the Shift_JIS rules (the portable kernel's)
  utf8::Utf8Lookup utf8;  ///< the UTF-8 rules
  /// A class converts the other way (byte_class.h, `reversed`): the SIMD
  /// kernels then go over the text as the portable kernel does, and the
  /// vector tables below are not used.
  bool reversed;

  // Shift_JIS. The bytes the vector code takes for half-width katakana: from
  // `kana_min` to `kana_min + kana_span`, but `kana_hole`. Every byte of the
  // Kana class lies there; a byte there of another class (where `kana_holes`)
  // is a stop that stays.
  Splat kana_min, kana_span, kana_hole;
  bool kana_holes;
  TrailSet trails_81, trails_82;
  /// A stop that is no lead byte (a katakana or a control byte), by its byte and
  /// the kind of byte after it.
  uint8_t after_kind[256];  ///< an AfterKana for each byte
  StopCode kana_stop[256][AFTER_KANA_KINDS];
  /// A stop that is a lead byte, by its row and the byte after it: the one byte
  /// the character becomes, nothing (it stays as it is), or LEFT when a CR, LF
  /// or Ctrl-Z follows.
  uint8_t lead_row[256];  ///< a LeadRow for each byte
  StopCode lead_stop[LEAD_ROWS][256];

  // Shift_JIS, the dense vector blocks (AVX2): whether these rules can be
  // converted so (every katakana that converts alone becomes a full-width code
  // whose voiced forms are it plus 1 to 15), and the tables by the katakana's
  // offset from KANA_BASE: the first byte of its full-width code (all alike
  // unless `kana_high_varies`: then from `kana_high`), the second byte (0: it
  // does not convert), what a voicing mark adds to that (low nibble) and a
  // semi-voicing mark (high nibble); and the one byte a character of lead byte
  // NARROW_LEAD_81 becomes by its second byte's offset from TRAIL_BASE.
  bool dense;
  bool kana_high_varies;
  /// A katakana and a mark (0: none) whose pair the nibbles cannot hold: a
  /// block where that katakana has that mark after it is not converted whole.
  uint8_t odd_kana, odd_mark;
  Splat kana_high_splat;
  Lookup64 kana_high, kana_low, kana_voicing;
  Lookup96 narrow_81;

  // UTF-8: the stops U+FF00-U+FFFF (pack_utf8_stop).
  uint64_t ef_stop[256][3];
  /// The vector blocks converted whole (AVX2): whether these rules can be (every
  /// katakana that converts becomes E3 80-83 xx, its voiced forms it plus 1 to
  /// 15), and by a katakana's index: its second byte (0: no katakana that
  /// converts has this index), its full-width number, what a voicing mark adds
  /// to that (low nibble) and a semi-voicing mark (high nibble); and for every
  /// character EF, second byte, third byte that converts, bit (second byte -
  /// 0xBC) at the index of its third byte.
  bool utf8_dense;
  Lookup64 utf8_second, utf8_number, utf8_voicing, utf8_converts;
  /// A katakana (by its index) and a mark (its last byte) whose pair the
  /// nibbles cannot hold, where `utf8_odd`: a block with that pair is converted
  /// stop by stop.
  bool utf8_odd;
  Splat utf8_odd_index, utf8_odd_mark;
  /// The other characters that a vector block converted whole may hold
  /// (AVX-512): the first UTF8_FIXED_MAX of the two outside U+FF00-U+FFFF and
  /// those of EF BF that convert alone, each with what it becomes (`in`,
  /// `out`); a block with any other is converted stop by stop.
  static constexpr int UTF8_FIXED_MAX = 4;
  int utf8_fixed_count;
  utf8::Bytes3 utf8_fixed_in[UTF8_FIXED_MAX], utf8_fixed_out[UTF8_FIXED_MAX];
};

namespace detail {

constexpr void build_sjis_stops(KernelTables& t) {
  const ConversionLookup& l = t.sjis;
  // The katakana range: the Kana class's lowest and highest byte, and a byte
  // between them of another class (the long-vowel mark, where there is one).
  int lo = 0x100, hi = -1;
  for (int b = 0; b < 256; ++b) {
    if (l.byte_class[b] != ByteClass::Kana) continue;
    if (b < lo) lo = b;
    hi = b;
  }
  int hole = 0;  // no byte of the range: none is left out
  if (lo > hi) {
    lo = hi = hole = KANA_MIN;  // no katakana: a range of one byte, left out
  } else if (LONG_VOWEL_MARK > lo && LONG_VOWEL_MARK < hi &&
             l.byte_class[LONG_VOWEL_MARK] != ByteClass::Kana) {
    hole = LONG_VOWEL_MARK;
  } else {
    for (int b = lo; b <= hi; ++b) {
      if (l.byte_class[b] != ByteClass::Kana) {
        hole = b;
        break;
      }
    }
  }
  t.kana_holes = false;
  for (int b = lo; b <= hi; ++b) {
    if (b != hole && l.byte_class[b] != ByteClass::Kana) t.kana_holes = true;
  }
  t.kana_min = splat(static_cast<uint8_t>(lo));
  t.kana_span = splat(static_cast<uint8_t>(hi - lo));
  t.kana_hole = splat(static_cast<uint8_t>(hole));
  t.trails_81 = trail_set(l.narrow_81);
  t.trails_82 = trail_set(l.narrow_82);

  t.after_kind[VOICING_MARK] = VOICING_AFTER;
  t.after_kind[SEMI_VOICING_MARK] = SEMI_AFTER;
  t.after_kind[CR] = CONTROL_AFTER;
  t.after_kind[CTRL_Z] = CONTROL_AFTER;
  for (int b = 0; b < 256; ++b) {
    for (StopCode& code : t.kana_stop[b]) code = StopCode::LEFT;
    if (b < lo || b > hi) continue;  // no stop but a control byte's
    if (l.byte_class[b] != ByteClass::Kana) {
      for (StopCode& code : t.kana_stop[b]) code = StopCode::UNCHANGED;
      continue;
    }
    const uint16_t wide = l.kana_wide[b];
    // A katakana with no full-width code stays alone (only a pair of it converts).
    const StopCode plain =
        wide != 0 ? StopCode::make(wide >> 8, wide & 0xFF, 2, 1) : StopCode::UNCHANGED;
    t.kana_stop[b][OTHER_AFTER] = plain;
    const uint16_t voiced = l.voiced_wide[b];
    t.kana_stop[b][VOICING_AFTER] =
        voiced ? StopCode::make(voiced >> 8, voiced & 0xFF, 2, 2) : plain;
    const uint16_t semi = l.semi_voiced_wide[b];
    t.kana_stop[b][SEMI_AFTER] = semi ? StopCode::make(semi >> 8, semi & 0xFF, 2, 2) : plain;
  }

  t.lead_row[NARROW_LEAD_81] = ROW_81;
  t.lead_row[NARROW_LEAD_82] = ROW_82;
  for (int after = 0; after < 256; ++after) {
    const StopCode unchanged =
        is_control(static_cast<uint8_t>(after)) ? StopCode::LEFT : StopCode::UNCHANGED;
    t.lead_stop[OTHER_ROW][after] = unchanged;
    const uint8_t n81 = l.narrow_81[after];
    const uint8_t n82 = l.narrow_82[after];
    t.lead_stop[ROW_81][after] = n81 != 0 ? StopCode::make(n81, 0, 1, 2) : unchanged;
    t.lead_stop[ROW_82][after] = n82 != 0 ? StopCode::make(n82, 0, 1, 2) : unchanged;
  }
}

constexpr void build_sjis_dense(KernelTables& t) {
  const ConversionLookup& l = t.sjis;
  t.dense = true;
  t.kana_high_varies = false;
  int high = -1;
  for (int b = 0; b < 256; ++b) {
    if (l.byte_class[b] != ByteClass::Kana) continue;
    if (l.kana_wide[b] == 0) {
      t.dense = false;  // stays alone, converts with a mark
      continue;
    }
    const int h = l.kana_wide[b] >> 8;
    if (high < 0) high = h;
    if (h != high) t.kana_high_varies = true;
    for (const uint8_t mark : {VOICING_MARK, SEMI_VOICING_MARK}) {
      const uint16_t voiced = mark == VOICING_MARK ? l.voiced_wide[b] : l.semi_voiced_wide[b];
      if (voiced == 0) continue;
      const int delta = (voiced & 0xFF) - (l.kana_wide[b] & 0xFF);
      if (voiced >> 8 == h && delta >= 1 && delta <= 15) continue;
      // One pair that the nibbles cannot hold (ｳﾞ, of the class vu): a block
      // with it is converted stop by stop.
      if (t.odd_kana != 0) t.dense = false;
      t.odd_kana = static_cast<uint8_t>(b);
      t.odd_mark = mark;
    }
  }
  t.kana_high_splat = splat(static_cast<uint8_t>(high < 0 ? 0 : high));
  auto kana_at = [](int o) { return KANA_BASE + o; };
  t.kana_high = nibble_tables<Lookup64, 4>(
      [&](int o) { return static_cast<uint8_t>(l.kana_wide[kana_at(o)] >> 8); });
  t.kana_low = nibble_tables<Lookup64, 4>([&](int o) {
    return static_cast<uint8_t>(
        l.byte_class[kana_at(o)] == ByteClass::Kana ? l.kana_wide[kana_at(o)] & 0xFF : 0);
  });
  t.kana_voicing = nibble_tables<Lookup64, 4>([&](int o) {
    const int b = kana_at(o);
    if (l.byte_class[b] != ByteClass::Kana) return uint8_t{0};
    const int plain = l.kana_wide[b] & 0xFF;
    const bool odd = b == t.odd_kana;
    const int voiced = l.voiced_wide[b] != 0 && !(odd && t.odd_mark == VOICING_MARK)
                           ? (l.voiced_wide[b] & 0xFF) - plain
                           : 0;
    const int semi = l.semi_voiced_wide[b] != 0 && !(odd && t.odd_mark == SEMI_VOICING_MARK)
                         ? (l.semi_voiced_wide[b] & 0xFF) - plain
                         : 0;
    return static_cast<uint8_t>((voiced & 0x0F) | (semi & 0x0F) << 4);
  });
  t.narrow_81 = nibble_tables<Lookup96, 6>([&](int o) { return l.narrow_81[TRAIL_BASE + o]; });
  // The characters of lead byte NARROW_LEAD_82 that become one byte are
  // computed from ranges: the second byte less 0x1F, or less 0x20 from 0x80 on.
  for (int s = 0; s < 256; ++s) {
    const uint8_t n = l.narrow_82[s];
    if (n != 0 && n != s - (s >= 0x80 ? 0x20 : 0x1F)) t.dense = false;
  }
}

constexpr void build_utf8_tables(KernelTables& t) {
  const utf8::Utf8Lookup& u = t.utf8;
  for (int k = 0; k < 256; ++k) {
    const utf8::Entry& e = u.ff[k];
    for (uint64_t& code : t.ef_stop[k]) code = 0;
    if (e.kind == utf8::Entry::None) continue;
    const uint64_t alone = pack_utf8_stop(e.out, 3);
    t.ef_stop[k][0] = alone;
    t.ef_stop[k][1] = e.voiced.size != 0 ? pack_utf8_stop(e.voiced, 6) : alone;
    t.ef_stop[k][2] = e.semi_voiced.size != 0 ? pack_utf8_stop(e.semi_voiced, 6) : alone;
  }
  uint8_t second[64] = {}, number[64] = {}, voicing[64] = {}, converts[64] = {};
  bool seen[64] = {};
  t.utf8_dense = true;
  auto wide = [](const utf8::Bytes3& out) {
    return out.size == 3 && out.b[0] == WIDE_UTF8_FIRST && out.b[1] >= WIDE_UTF8_SECOND &&
           out.b[1] <= WIDE_UTF8_SECOND + 3 && out.b[2] >= utf8::CONTINUATION_MIN &&
           out.b[2] <= utf8::CONTINUATION_MAX;
  };
  for (int i = 0; i < 256; ++i) {
    const utf8::Entry& e = u.ff[i];
    if (e.kind != utf8::Entry::None) converts[i % 64] |= static_cast<uint8_t>(1 << i / 64);
    if (e.kind != utf8::Entry::Kana) continue;
    const int x = utf8_kana_index(i);
    // Two with one index, or a katakana that stays alone (only a pair of it converts).
    if (seen[x] || !wide(e.out)) {
      t.utf8_dense = false;
      continue;
    }
    seen[x] = true;
    second[x] = static_cast<uint8_t>(utf8::EF_SECOND_MIN + i / 64);
    const int plain = wide_utf8_number(e.out);
    number[x] = static_cast<uint8_t>(plain);
    int v = 0, s = 0;
    for (const utf8::Bytes3* out : {&e.voiced, &e.semi_voiced}) {
      if (out->size == 0) continue;
      const int delta = wide_utf8_number(*out) - plain;
      const bool semi = out == &e.semi_voiced;
      if (wide(*out) && delta >= 1 && delta <= 15) {
        (semi ? s : v) = delta;
        continue;
      }
      // One pair that the nibbles cannot hold (ｳﾞ): a block with it is converted stop by stop.
      if (t.utf8_odd) t.utf8_dense = false;
      t.utf8_odd = true;
      t.utf8_odd_index = splat(static_cast<uint8_t>(x));
      t.utf8_odd_mark = splat(semi ? utf8::SEMI_VOICING.b[2] : utf8::VOICING.b[2]);
    }
    voicing[x] = static_cast<uint8_t>(v | s << 4);
  }
  t.utf8_second = nibble_tables<Lookup64, 4>([&](int o) { return second[o]; });
  t.utf8_number = nibble_tables<Lookup64, 4>([&](int o) { return number[o]; });
  t.utf8_voicing = nibble_tables<Lookup64, 4>([&](int o) { return voicing[o]; });
  t.utf8_converts = nibble_tables<Lookup64, 4>([&](int o) { return converts[o]; });
  t.utf8_fixed_count = 0;
  const auto fixed = [&](const utf8::Bytes3& in, const utf8::Entry& e) {
    if (e.kind != utf8::Entry::Narrow || e.out.size == 0) return;
    if (t.utf8_fixed_count == KernelTables::UTF8_FIXED_MAX) return;
    t.utf8_fixed_in[t.utf8_fixed_count] = in;
    t.utf8_fixed_out[t.utf8_fixed_count++] = e.out;
  };
  for (int k = 0; k < u.other_count; ++k) fixed(u.others[k].in, u.others[k].entry);
  constexpr uint8_t ROW_BF = utf8::EF_SECOND_MIN + 3;
  static_assert(ROW_BF == utf8::EF_SECOND_MAX);
  for (int c = 0; c < 64; ++c) {
    const utf8::Bytes3 in{
        {utf8::FIRST_EF, ROW_BF, static_cast<uint8_t>(utf8::CONTINUATION_MIN + c)}, 3};
    fixed(in, u.ff[(ROW_BF - utf8::EF_SECOND_MIN) * 64 + c]);
  }
}

}  // namespace detail

/// The kernel tables of the rules of the Shift_JIS lookup `sjis` (the UTF-8
/// rules are derived from it).
constexpr KernelTables make_kernel_tables(const ConversionLookup& sjis) {
  KernelTables t{};
  t.sjis = sjis;
  t.utf8 = utf8::build_lookup(sjis);
  t.reversed = t.utf8.reversed;
  detail::build_sjis_stops(t);
  detail::build_sjis_dense(t);
  detail::build_utf8_tables(t);
  return t;
}

inline constexpr KernelTables DEFAULT_KERNEL_TABLES = make_kernel_tables(CONVERSION_LOOKUP);

// The default converts its dense blocks whole, in both readings, and its
// katakana range leaves out the long-vowel mark alone.
static_assert(DEFAULT_KERNEL_TABLES.dense && !DEFAULT_KERNEL_TABLES.kana_high_varies &&
              !DEFAULT_KERNEL_TABLES.kana_holes && DEFAULT_KERNEL_TABLES.odd_kana == 0 &&
              DEFAULT_KERNEL_TABLES.utf8_dense && !DEFAULT_KERNEL_TABLES.utf8_odd);
static_assert(DEFAULT_KERNEL_TABLES.kana_min.bytes[0] == KANA_MIN &&
              DEFAULT_KERNEL_TABLES.kana_span.bytes[0] == KANA_MAX - KANA_MIN &&
              DEFAULT_KERNEL_TABLES.kana_hole.bytes[0] == LONG_VOWEL_MARK);

// Whatever the classes: every katakana lies from KANA_BASE on, below the
// voicing marks (the katakana range never holds them), within the 64 offsets
// of the block tables; every second byte that converts lies within the 96
// codes of the NARROW_81 table, or the 128 of the bitmaps.
static_assert([] {
  const ConversionLookup all = make_lookup(ALL_CLASSES, std::array<KeptCode, 0>{});
  for (int b = 0; b < 256; ++b) {
    if (all.byte_class[b] == ByteClass::Kana && (b < KANA_BASE || b >= VOICING_MARK)) return false;
    if (all.narrow_81[b] != 0 && (b < TRAIL_BASE || b - TRAIL_BASE >= 96)) return false;
    if (all.narrow_82[b] != 0 && (b < TRAIL_BASE || b - TRAIL_BASE >= 128)) return false;
  }
  return VOICING_MARK - KANA_BASE < 64;
}());

}  // namespace mojiyose
