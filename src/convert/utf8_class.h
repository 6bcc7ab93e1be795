#pragma once

#include <array>
#include <cstdint>

#include "convert/byte_class.h"

/// The width rules for UTF-8 text, derived at compile time from the Shift_JIS
/// lookup (byte_class.h), and so from the width tables: each conversion there
/// is the same conversion here, of the same characters written in UTF-8. The
/// Shift_JIS characters are mapped to Unicode by the rules of their code
/// ranges (JIS X 0201 katakana, the katakana row of JIS X 0208); a character
/// that becomes one ASCII byte is the full-width form of that byte, but for
/// the four that JIS X 0208 has characters of its own for (UTF8_OWN_FORMS).
///
/// Every character that converts is three bytes long in UTF-8, and its first
/// byte is one of UTF8_FIRST_BYTES; a half-width katakana (U+FF66-U+FF9D)
/// becomes a full-width one, three bytes as well, and with a voicing mark
/// (U+FF9E, U+FF9F) after it where the tables pair them, six bytes become
/// three. A byte that no conversion starts with passes unchanged, whatever it
/// is: malformed UTF-8 passes byte for byte.
namespace mojiyose {

/// How a text is read: its encoding.
enum class Encoding : uint8_t { ShiftJis, Utf8 };

namespace utf8 {

/// The Unicode code point of a JIS X 0201 byte 0xA1-0xDF (half-width katakana
/// and punctuation): U+FF61-U+FF9F in order.
constexpr char32_t halfwidth_code(uint8_t b) {
  return 0xFF61 + (b - 0xA1);
}

/// The JIS X 0208 row (1-94) and cell (1-94) of a two-byte Shift_JIS code.
constexpr int jis_row(uint16_t sjis) {
  const int lead = sjis >> 8, second = sjis & 0xFF;
  return (lead <= LEAD1_MAX ? lead - LEAD1_MIN : lead - 0xC1) * 2 + 1 + (second >= 0x9F ? 1 : 0);
}
constexpr int jis_cell(uint16_t sjis) {
  const int second = sjis & 0xFF;
  return second >= 0x9F ? second - 0x9E : second - 0x3F - (second >= 0x80 ? 1 : 0);
}

/// The code point of a full-width katakana of JIS X 0208's katakana row (row 5,
/// cells 1-86: U+30A1-U+30F6 in order).
constexpr char32_t katakana_code(uint16_t sjis) {
  return jis_row(sjis) == 5 ? 0x30A0 + jis_cell(sjis) : 0;
}

/// The code point of a full-width character that a half-width katakana or
/// punctuation becomes: the katakana row, or the punctuation of the class punct.
constexpr char32_t wide_code(uint16_t sjis) {
  if (const char32_t k = katakana_code(sjis); k != 0) return k;
  for (std::size_t k = 0; k < halfwidth_punct.size(); ++k) {
    if (detail::code_at(fullwidth_punct, k) == sjis) return fullwidth_punct_unicode[k];
  }
  return 0;
}

/// The characters that the width rules narrow to an ASCII byte, and that are
/// not that byte's full-width form (U+FF01-U+FF5E) in Unicode: JIS X 0208 has
/// characters of their own for them. The yen sign becomes 0x5C in Shift_JIS,
/// the yen sign of JIS X 0201, which is U+00A5 in UTF-8 (UTF8_YEN_SIGN).
struct OwnForm {
  uint8_t ascii;
  char32_t code;
};
inline constexpr OwnForm UTF8_OWN_FORMS[] = {
    {' ', 0x3000},   // 　 the ideographic space
    {'\'', 0x2019},  // ’ the right single quotation mark
    {'~', 0xFFE3},   // ￣ the overline (full-width macron)
    {'\\', 0xFFE5},  // ￥ the yen sign
};
inline constexpr char32_t UTF8_YEN_SIGN = 0x00A5;

/// The code point of the character that the width rules narrow to `ascii`.
constexpr char32_t fullwidth_code(uint8_t ascii) {
  for (const OwnForm& f : UTF8_OWN_FORMS) {
    if (f.ascii == ascii) return f.code;
  }
  return 0xFEE0 + ascii;
}

/// What a narrowed character becomes in UTF-8: the ASCII byte, but for the yen sign.
constexpr char32_t narrowed_code(uint8_t ascii) {
  return ascii == '\\' ? UTF8_YEN_SIGN : ascii;
}

/// Up to three bytes of UTF-8.
struct Bytes3 {
  uint8_t b[3] = {};
  uint8_t size = 0;
};

constexpr Bytes3 encode(char32_t c) {
  Bytes3 r;
  if (c < 0x80) {
    r.b[0] = static_cast<uint8_t>(c);
    r.size = 1;
  } else if (c < 0x800) {
    r.b[0] = static_cast<uint8_t>(0xC0 | c >> 6);
    r.b[1] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    r.size = 2;
  } else {
    r.b[0] = static_cast<uint8_t>(0xE0 | c >> 12);
    r.b[1] = static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F));
    r.b[2] = static_cast<uint8_t>(0x80 | (c & 0x3F));
    r.size = 3;
  }
  return r;
}

/// The first bytes of the characters that convert.
inline constexpr uint8_t FIRST_E2 = 0xE2, FIRST_E3 = 0xE3, FIRST_EF = 0xEF;
/// The second bytes that follow 0xEF in a character that converts (U+FF00-U+FFFF).
inline constexpr uint8_t EF_SECOND_MIN = 0xBC, EF_SECOND_MAX = 0xBF;
inline constexpr uint8_t CONTINUATION_MIN = 0x80, CONTINUATION_MAX = 0xBF;

/// A character that converts, by its three bytes.
struct Entry {
  enum Kind : uint8_t { None, Narrow, Kana };
  Kind kind = None;
  Bytes3 out;          ///< what it becomes alone
  Bytes3 voiced;       ///< a katakana with U+FF9E after it (size 0: no pair)
  Bytes3 semi_voiced;  ///< and with U+FF9F
};

/// Up to six bytes of UTF-8: a full-width katakana narrowed, which may become
/// the katakana and its mark.
struct Bytes6 {
  uint8_t b[6] = {};
  uint8_t size = 0;
};

/// The first byte of every full-width character a class converting the other
/// way narrows (U+3001-U+30FF: the katakana and 。「」、・ー), and its second
/// bytes (from WIDE_UTF8_SECOND_MIN on, four of them).
inline constexpr uint8_t HALF_FIRST = 0xE3, HALF_SECOND_MIN = 0x80, HALF_SECONDS = 4;
/// The first two bytes of ¥ (U+00A5), which the class yen widens in UTF-8.
inline constexpr uint8_t YEN_FIRST = 0xC2, YEN_SECOND = 0xA5;

/// A character outside U+FF00-U+FFFF that converts.
struct OtherEntry {
  Bytes3 in;
  Entry entry;
};

struct Utf8Lookup {
  /// U+FF00-U+FFFF: index (second - 0xBC) * 64 + (third - 0x80).
  std::array<Entry, 256> ff{};
  std::array<OtherEntry, 2> others{};
  int other_count = 0;
  /// Bytes that may end a carry (see the converter): a byte of a character
  /// that converts but its last, a katakana's last byte, a voicing mark's
  /// bytes but the last.
  std::array<bool, 256> may_carry{};

  // The classes that convert the other way (byte_class.h, `reversed`).
  /// Whether any does: only then do the entries below hold anything.
  bool reversed = false;
  /// What an ASCII byte becomes (size 0: it stays), and ¥ (U+00A5).
  std::array<Bytes3, 128> ascii_wide{};
  Bytes3 yen_wide{};
  /// What a character E3 80-83 xx becomes, by (second - 0x80) * 64 + (third - 0x80),
  /// and whether any character with that second byte does (by second - 0x80):
  /// E3 and a second byte that none has is decided at once, so that a byte
  /// no carry ends with (may_carry) leaves the carry empty.
  std::array<Bytes6, HALF_SECONDS * 64> half{};
  std::array<bool, HALF_SECONDS> half_second{};
  /// The most output bytes for each input byte (those of the carry included):
  /// 1, 2 where a full-width katakana becomes two half-width characters, 3
  /// where an ASCII byte becomes a full-width character.
  uint8_t growth = 1;
};

/// The UTF-8 lookup of the rules of the Shift_JIS lookup `s`.
constexpr Utf8Lookup build_lookup(const ConversionLookup& s) {
  Utf8Lookup t{};
  auto slot = [&t](const Bytes3& in) -> Entry& {
    if (in.b[0] == FIRST_EF) return t.ff[(in.b[1] - EF_SECOND_MIN) * 64 + (in.b[2] - 0x80)];
    for (int k = 0; k < t.other_count; ++k) {
      const Bytes3& o = t.others[k].in;
      if (o.b[0] == in.b[0] && o.b[1] == in.b[1] && o.b[2] == in.b[2]) return t.others[k].entry;
    }
    t.others[t.other_count].in = in;
    return t.others[t.other_count++].entry;
  };
  auto carries = [&t](const Bytes3& in, int upto) {
    for (int k = 0; k < upto; ++k) t.may_carry[in.b[k]] = true;
  };
  for (int b = 0; b < 256; ++b) {
    // The ASCII bytes of the Kana class are widened ASCII (below).
    if (s.byte_class[b] != ByteClass::Kana || b < 0x80) continue;
    const Bytes3 in = encode(halfwidth_code(static_cast<uint8_t>(b)));
    Entry& e = slot(in);
    e.kind = Entry::Kana;
    // A katakana with no full-width code of its own stays (only a pair converts).
    e.out = s.kana_wide[b] != 0 ? encode(wide_code(s.kana_wide[b])) : in;
    if (s.voiced_wide[b] != 0) e.voiced = encode(katakana_code(s.voiced_wide[b]));
    if (s.semi_voiced_wide[b] != 0) e.semi_voiced = encode(katakana_code(s.semi_voiced_wide[b]));
    carries(in, 3);
  }
  for (const auto* row : {&s.narrow_81, &s.narrow_82}) {
    for (int second = 0; second < 256; ++second) {
      const uint8_t ascii = (*row)[second];
      if (ascii == 0) continue;
      const Bytes3 in = encode(fullwidth_code(ascii));
      Entry& e = slot(in);
      e.kind = Entry::Narrow;
      e.out = encode(narrowed_code(ascii));
      carries(in, 2);
    }
  }
  // The classes that convert the other way: the full-width forms of the
  // Shift_JIS codes narrowed, and the ASCII bytes widened, but the byte 0x5C,
  // which is the yen sign of JIS X 0201: in UTF-8 the yen sign is ¥ (U+00A5)
  // and the byte 0x5C the backslash, which stays.
  for (const auto* row : {&s.half_81, &s.half_83}) {
    const int lead = row == &s.half_81 ? NARROW_LEAD_81 : WIDE_LEAD_83;
    for (int second = 0; second < 256; ++second) {
      const uint16_t half = (*row)[second];
      if (half == 0) continue;
      const Bytes3 in = encode(wide_code(static_cast<uint16_t>(lead << 8 | second)));
      Bytes6& out = t.half[(in.b[1] - HALF_SECOND_MIN) * 64 + (in.b[2] - CONTINUATION_MIN)];
      for (const int b : {half & 0xFF, half >> 8}) {
        if (b == 0) continue;
        const Bytes3 c = encode(halfwidth_code(static_cast<uint8_t>(b)));
        for (int k = 0; k < c.size; ++k) out.b[out.size++] = c.b[k];
      }
      t.reversed = true;
      t.half_second[in.b[1] - HALF_SECOND_MIN] = true;
      if (t.growth < 2 && out.size > 3) t.growth = 2;
      carries(in, 2);
    }
  }
  for (int b = 0; b < 0x80; ++b) {
    if (s.byte_class[b] != ByteClass::Kana || s.kana_wide[b] == 0) continue;
    const Bytes3 wide = encode(fullwidth_code(static_cast<uint8_t>(b)));
    if (b == '\\') {
      t.yen_wide = wide;
      t.may_carry[YEN_FIRST] = true;
    } else {
      t.ascii_wide[b] = wide;
    }
    t.reversed = true;
    t.growth = 3;
  }
  carries(encode(halfwidth_code(VOICING_MARK)), 2);
  carries(encode(halfwidth_code(SEMI_VOICING_MARK)), 2);
  // Whatever the classes, the converter holds a first byte that a character
  // of some class starts with, and a second byte of U+FF00-U+FFFF after 0xEF
  // (may_start), until the bytes after it decide.
  for (const uint8_t first : {FIRST_E2, FIRST_E3, FIRST_EF}) t.may_carry[first] = true;
  for (int second = EF_SECOND_MIN; second <= EF_SECOND_MAX; ++second) t.may_carry[second] = true;
  return t;
}

inline constexpr Utf8Lookup UTF8_LOOKUP = build_lookup(CONVERSION_LOOKUP);

/// The voicing marks ﾞ and ﾟ in UTF-8.
inline constexpr Bytes3 VOICING = encode(halfwidth_code(VOICING_MARK));
inline constexpr Bytes3 SEMI_VOICING = encode(halfwidth_code(SEMI_VOICING_MARK));

/// The conversion of the three bytes `a b c` in `lookup`, or null.
constexpr const Entry* find(const Utf8Lookup& lookup, uint8_t a, uint8_t b, uint8_t c) {
  if (a == FIRST_EF) {
    if (b < EF_SECOND_MIN || b > EF_SECOND_MAX || c < CONTINUATION_MIN || c > CONTINUATION_MAX)
      return nullptr;
    const Entry& e = lookup.ff[(b - EF_SECOND_MIN) * 64 + (c - 0x80)];
    return e.kind == Entry::None ? nullptr : &e;
  }
  for (int k = 0; k < lookup.other_count; ++k) {
    const OtherEntry& o = lookup.others[k];
    if (o.in.b[0] == a && o.in.b[1] == b && o.in.b[2] == c) return &o.entry;
  }
  return nullptr;
}
/// The same in the default rules.
constexpr const Entry* find(uint8_t a, uint8_t b, uint8_t c) {
  return find(UTF8_LOOKUP, a, b, c);
}

/// Whether a character that converts starts with `a` (and `b`).
constexpr bool may_start(uint8_t a) {
  return a == FIRST_E2 || a == FIRST_E3 || a == FIRST_EF;
}
constexpr bool may_start(const Utf8Lookup& lookup, uint8_t a, uint8_t b) {
  if (a == FIRST_EF) return b >= EF_SECOND_MIN && b <= EF_SECOND_MAX;
  for (int k = 0; k < lookup.other_count; ++k) {
    if (lookup.others[k].in.b[0] == a && lookup.others[k].in.b[1] == b) return true;
  }
  return false;
}
constexpr bool may_start(uint8_t a, uint8_t b) {
  return may_start(UTF8_LOOKUP, a, b);
}

// The names above hold for the derived lookup: every character that converts
// is three bytes long and starts as may_start says, the characters outside
// U+FF00-U+FFFF are the two the SIMD kernel looks for, a voicing mark is no
// character that converts itself, and what a character becomes is never longer.
static_assert([] {
  const Utf8Lookup& t = UTF8_LOOKUP;
  if (t.other_count != 2) return false;
  const Bytes3 a = t.others[0].in, b = t.others[1].in;
  const bool e2_e3 =
      (a.b[0] == FIRST_E2 && b.b[0] == FIRST_E3) || (a.b[0] == FIRST_E3 && b.b[0] == FIRST_E2);
  if (!e2_e3) return false;
  for (const OtherEntry& o : t.others) {
    if (o.in.size != 3 || o.entry.kind != Entry::Narrow || o.entry.out.size > 2) return false;
  }
  if (find(VOICING.b[0], VOICING.b[1], VOICING.b[2]) != nullptr) return false;
  if (find(SEMI_VOICING.b[0], SEMI_VOICING.b[1], SEMI_VOICING.b[2]) != nullptr) return false;
  // The two marks differ in their last byte's lowest bit only (the kernels find both at once).
  if (VOICING.b[0] != FIRST_EF || VOICING.b[1] != SEMI_VOICING.b[1]) return false;
  if ((VOICING.b[2] | 1) != SEMI_VOICING.b[2]) return false;
  for (const Entry& e : t.ff) {
    if (e.kind == Entry::Narrow && e.out.size > 2) return false;
    if (e.kind == Entry::Kana && (e.out.size != 3 || e.out.b[0] != FIRST_E3)) return false;
  }
  return true;
}());

// Every full-width katakana the tables name lies in JIS X 0208's katakana row.
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const ConversionLookup& s = CONVERSION_LOOKUP;
    if (s.kana_wide[b] != 0 && katakana_code(s.kana_wide[b]) == 0) return false;
    if (s.voiced_wide[b] != 0 && katakana_code(s.voiced_wide[b]) == 0) return false;
    if (s.semi_voiced_wide[b] != 0 && katakana_code(s.semi_voiced_wide[b]) == 0) return false;
  }
  return true;
}());

/// What the full-width character `a b c` becomes in a class converting the
/// other way, or null.
constexpr const Bytes6* find_half(const Utf8Lookup& lookup, uint8_t a, uint8_t b, uint8_t c) {
  if (a != HALF_FIRST || b < HALF_SECOND_MIN || b >= HALF_SECOND_MIN + HALF_SECONDS ||
      c < CONTINUATION_MIN || c > CONTINUATION_MAX)
    return nullptr;
  const Bytes6& h = lookup.half[(b - HALF_SECOND_MIN) * 64 + (c - CONTINUATION_MIN)];
  return h.size == 0 ? nullptr : &h;
}

// Every full-width character a class converting the other way narrows is
// E3 80-83 xx in UTF-8, and none of them is a character that converts the
// default way (the ideographic space, E3 80 80, is the one such character
// starting E3), so that one lookup never holds both.
static_assert([] {
  const ConversionLookup r = make_lookup(ALL_CLASSES, std::array<KeptCode, 0>{}, ALL_CLASSES);
  for (const auto* row : {&r.half_81, &r.half_83}) {
    const int lead = row == &r.half_81 ? NARROW_LEAD_81 : WIDE_LEAD_83;
    for (int second = 0; second < 256; ++second) {
      if ((*row)[second] == 0) continue;
      const Bytes3 in = encode(wide_code(static_cast<uint16_t>(lead << 8 | second)));
      if (in.size != 3 || in.b[0] != HALF_FIRST || in.b[1] < HALF_SECOND_MIN ||
          in.b[1] >= HALF_SECOND_MIN + HALF_SECONDS)
        return false;
      if (find(UTF8_LOOKUP, in.b[0], in.b[1], in.b[2]) != nullptr) return false;
    }
  }
  return encode(0xA5).b[0] == YEN_FIRST && encode(0xA5).b[1] == YEN_SECOND &&
         fullwidth_code('\\') == 0xFFE5;
}());

/// The longest a carry gets: a katakana and two bytes of a voicing mark.
inline constexpr std::size_t CARRY_MAX = 5;

}  // namespace utf8
}  // namespace mojiyose
