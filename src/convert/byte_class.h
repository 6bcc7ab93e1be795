#pragma once

#include <array>
#include <cstdint>

#include "convert/width_tables.h"

/// The bytes the reading rules and the width rules single out, and the 256-entry
/// lookup arrays the converter works with. Every byte value and range the rest
/// of src/convert uses is named here once; the lookup arrays are computed at
/// compile time from these names and the width tables.
namespace mojiyose {

/// The control bytes of DOS text (see doc/design.md, "reading rules"): a CR is
/// dropped, a LF ends a line and is written as CR LF, the first Ctrl-Z ends the
/// text.
inline constexpr uint8_t CR = 0x0D;
inline constexpr uint8_t LF = 0x0A;
inline constexpr uint8_t CTRL_Z = 0x1A;

/// The highest control byte: every control byte is at most this.
inline constexpr uint8_t CONTROL_MAX = CTRL_Z;

constexpr bool is_control(uint8_t b) {
  return b == CR || b == LF || b == CTRL_Z;
}

/// The two ranges of lead bytes. They take in the vendor and user-defined rows
/// (0xED-0xFC) of Windows-style Shift_JIS as well as JIS X 0208, so that their
/// second bytes are never taken for characters of their own.
inline constexpr uint8_t LEAD1_MIN = 0x81;
inline constexpr uint8_t LEAD1_MAX = 0x9F;
inline constexpr uint8_t LEAD2_MIN = 0xE0;
inline constexpr uint8_t LEAD2_MAX = 0xFC;

/// The two lead bytes that have characters which become one byte: 0x81 holds
/// the full-width symbols and the yen sign, 0x82 the digits and Latin letters.
inline constexpr uint8_t NARROW_LEAD_81 = 0x81;
inline constexpr uint8_t NARROW_LEAD_82 = 0x82;
/// The lead byte of the full-width katakana, which a class converting the
/// other way narrows.
inline constexpr uint8_t WIDE_LEAD_83 = 0x83;

/// A byte that starts a two-byte Shift_JIS character.
constexpr bool is_lead_byte(uint8_t b) {
  return (b >= LEAD1_MIN && b <= LEAD1_MAX) || (b >= LEAD2_MIN && b <= LEAD2_MAX);
}

/// The voicing mark ﾞ and the semi-voicing mark ﾟ.
inline constexpr uint8_t VOICING_MARK = 0xDE;
inline constexpr uint8_t SEMI_VOICING_MARK = 0xDF;

/// The range of the half-width katakana of the kana table: the table fills it
/// but for the long-vowel mark ｰ, which stays as it is (checked below).
inline constexpr uint8_t KANA_MIN = 0xA6;
inline constexpr uint8_t KANA_MAX = 0xDD;
inline constexpr uint8_t LONG_VOWEL_MARK = 0xB0;

enum class ByteClass : uint8_t {
  Plain,  ///< a single byte that no rule changes
  Lead,   ///< the first byte of a two-byte character
  Kana,   ///< a single byte that converts alone or joins a mark after it: a half-width
          ///< katakana (or punctuation), or in a run that widens ASCII, an ASCII byte that
          ///< becomes a two-byte character (`kana_wide`, with no pair)
};

struct ConversionLookup {
  std::array<ByteClass, 256> byte_class{};
  /// Full-width code of a half-width katakana, high byte first (0: the byte
  /// stays, as ｳ does where only the class vu converts).
  std::array<uint16_t, 256> kana_wide{};
  /// Full-width code of a katakana followed by ﾞ, and by ﾟ (0: no voiced pair).
  std::array<uint16_t, 256> voiced_wide{};
  std::array<uint16_t, 256> semi_voiced_wide{};
  /// The single byte a two-byte character becomes, indexed by its second byte,
  /// for the lead bytes NARROW_LEAD_81 and NARROW_LEAD_82 (0: stays two bytes).
  /// No other lead byte has a conversion.
  std::array<uint8_t, 256> narrow_81{};
  std::array<uint8_t, 256> narrow_82{};
  /// The half-width form of a two-byte character of lead byte NARROW_LEAD_81
  /// (the punctuation 。「」、・ー) or WIDE_LEAD_83 (the full-width katakana), by
  /// its second byte, where a class converts the other way (`reversed`): the
  /// first byte, and in the byte above it a voicing mark or 0 (a voiced
  /// katakana becomes the katakana and its mark). 0: stays as it is.
  std::array<uint16_t, 256> half_81{};
  std::array<uint16_t, 256> half_83{};
  /// Whether a class converts the other way: an ASCII byte of the Kana class,
  /// or a two-byte character narrowed to half width.
  bool reversed = false;
};

/// The classes of conversion a run may choose (`--convert=`), one bit each.
/// The default is the first five: the conversions of the width tables above
/// punct and vu.
enum ConversionClass : unsigned {
  CLASS_KANA = 1u << 0,     ///< half-width katakana, the voiced pairs joined
  CLASS_DIGITS = 1u << 1,   ///< full-width digits
  CLASS_LETTERS = 1u << 2,  ///< full-width Latin letters
  CLASS_SYMBOLS = 1u << 3,  ///< the 24 full-width symbols
  CLASS_YEN = 1u << 4,      ///< the full-width yen sign
  CLASS_PUNCT = 1u << 5,    ///< ｡｢｣､･ｰ to 。「」、・ー
  CLASS_VU = 1u << 6,       ///< ｳﾞ to ヴ
};
using ClassSet = unsigned;
inline constexpr ClassSet DEFAULT_CLASSES =
    CLASS_KANA | CLASS_DIGITS | CLASS_LETTERS | CLASS_SYMBOLS | CLASS_YEN;
/// Every class.
inline constexpr ClassSet ALL_CLASSES = DEFAULT_CLASSES | CLASS_PUNCT | CLASS_VU;
/// The classes that widen in their default direction (half-width katakana and
/// punctuation to full width); the others narrow (full-width digits, letters,
/// symbols and the yen sign to ASCII). A class of a run's `reversed` set
/// converts the other way: the exact inverse of its table (doc/design.md,
/// "direction").
inline constexpr ClassSet WIDENING_CLASSES = CLASS_KANA | CLASS_PUNCT | CLASS_VU;

/// A class of conversion by its name in a class list (`--convert=`,
/// mojiyose_classes_parse).
struct ClassName {
  const char* name;
  ClassSet bit;
};
inline constexpr ClassName CLASS_NAMES[] = {
    {"kana", CLASS_KANA},       {"digits", CLASS_DIGITS}, {"letters", CLASS_LETTERS},
    {"symbols", CLASS_SYMBOLS}, {"yen", CLASS_YEN},       {"punct", CLASS_PUNCT},
    {"vu", CLASS_VU},
};

/// A character that never converts (`--keep=`), by its Shift_JIS code: one
/// byte (below 0x100) or lead byte and second byte.
using KeptCode = uint16_t;

namespace detail {

constexpr uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<uint8_t>(s[i]);
}
constexpr uint16_t code_at(std::string_view s, std::size_t k) {
  return static_cast<uint16_t>(byte_at(s, 2 * k) << 8 | byte_at(s, 2 * k + 1));
}

/// The lookup of `classes`, each in its default direction, nothing kept.
constexpr ConversionLookup build_forward(ClassSet classes) {
  ConversionLookup t{};
  for (int b = 0; b < 256; ++b) {
    t.byte_class[b] = is_lead_byte(static_cast<uint8_t>(b)) ? ByteClass::Lead : ByteClass::Plain;
  }
  if (classes & CLASS_KANA) {
    for (std::size_t k = 0; k < halfwidth_kana.size(); ++k) {
      const uint8_t b = byte_at(halfwidth_kana, k);
      t.byte_class[b] = ByteClass::Kana;
      t.kana_wide[b] = code_at(fullwidth_kana, k);
    }
    for (std::size_t k = 0; k < halfwidth_voiced_kana.size() / 2; ++k) {
      const uint8_t kana = byte_at(halfwidth_voiced_kana, 2 * k);
      const uint8_t mark = byte_at(halfwidth_voiced_kana, 2 * k + 1);
      auto& slot = mark == VOICING_MARK ? t.voiced_wide : t.semi_voiced_wide;
      slot[kana] = code_at(fullwidth_voiced_kana, k);
    }
  }
  if (classes & CLASS_PUNCT) {
    for (std::size_t k = 0; k < halfwidth_punct.size(); ++k) {
      const uint8_t b = byte_at(halfwidth_punct, k);
      t.byte_class[b] = ByteClass::Kana;
      t.kana_wide[b] = code_at(fullwidth_punct, k);
    }
  }
  if (classes & CLASS_VU) {
    // Without the class kana, ｳ alone stays (kana_wide 0) and only the pair converts.
    const uint8_t kana = byte_at(halfwidth_vu, 0);
    t.byte_class[kana] = ByteClass::Kana;
    t.voiced_wide[kana] = code_at(fullwidth_vu, 0);
  }
  // The two-byte rules, in the order they are tried; the first to claim a code keeps it.
  auto claim = [](std::array<uint8_t, 256>& row, int second, int single) {
    if (row[second] == 0) row[second] = static_cast<uint8_t>(single);
  };
  if (classes & CLASS_DIGITS) {
    for (int s = 0x4F; s <= 0x58; ++s) claim(t.narrow_82, s, s - 0x4F + 0x30);  // ０-９
  }
  if (classes & CLASS_SYMBOLS) {
    for (std::size_t k = 0; k < halfwidth_symbols.size(); ++k) {
      const uint16_t code = code_at(fullwidth_symbols, k);
      auto& row = (code >> 8) == NARROW_LEAD_81 ? t.narrow_81 : t.narrow_82;
      claim(row, code & 0xFF, byte_at(halfwidth_symbols, k));
    }
  }
  if (classes & CLASS_YEN) claim(t.narrow_81, 0x8F, 0x5C);  // ￥
  if (classes & CLASS_LETTERS) {
    for (int s = 0x60; s <= 0x79; ++s) claim(t.narrow_82, s, s - 0x1F);  // Ａ-Ｚ
    for (int s = 0x81; s <= 0x9A; ++s) claim(t.narrow_82, s, s - 0x20);  // ａ-ｚ
  }
  return t;
}

/// Where the half-width form of the two-byte code `code` goes in a lookup.
constexpr std::array<uint16_t, 256>& half_row(ConversionLookup& t, uint16_t code) {
  return (code >> 8) == NARROW_LEAD_81 ? t.half_81 : t.half_83;
}

/// Adds to `t` the inverse of the forward lookup `f` (of the classes that
/// convert the other way): every two-byte character a half-width byte or pair
/// becomes is narrowed back to it, and every ASCII byte a two-byte character
/// becomes is widened back to that character.
constexpr void add_inverse(ConversionLookup& t, const ConversionLookup& f) {
  for (int b = 0; b < 256; ++b) {
    if (f.byte_class[b] != ByteClass::Kana) continue;
    if (f.kana_wide[b] != 0) half_row(t, f.kana_wide[b])[f.kana_wide[b] & 0xFF] = b;
    if (f.voiced_wide[b] != 0) {
      half_row(t, f.voiced_wide[b])[f.voiced_wide[b] & 0xFF] =
          static_cast<uint16_t>(b | VOICING_MARK << 8);
    }
    if (f.semi_voiced_wide[b] != 0) {
      half_row(t, f.semi_voiced_wide[b])[f.semi_voiced_wide[b] & 0xFF] =
          static_cast<uint16_t>(b | SEMI_VOICING_MARK << 8);
    }
  }
  for (const uint8_t lead : {NARROW_LEAD_81, NARROW_LEAD_82}) {
    const auto& row = lead == NARROW_LEAD_81 ? f.narrow_81 : f.narrow_82;
    for (int second = 0; second < 256; ++second) {
      const uint8_t ascii = row[second];
      if (ascii == 0) continue;
      t.byte_class[ascii] = ByteClass::Kana;
      t.kana_wide[ascii] = static_cast<uint16_t>(lead << 8 | second);
    }
  }
}

template <typename Kept>
constexpr ConversionLookup build_lookup(ClassSet classes, const Kept& kept, ClassSet reversed) {
  reversed &= classes;
  ConversionLookup t = build_forward(classes & ~reversed);
  if (reversed != 0) add_inverse(t, build_forward(reversed));
  t.reversed = reversed != 0;
  // A kept character stays as it is, and a kept katakana forms no pair; a kept
  // voicing mark joins no katakana.
  for (const KeptCode code : kept) {
    if (code > 0xFF) {
      const int lead = code >> 8;
      if (lead == NARROW_LEAD_81) t.narrow_81[code & 0xFF] = t.half_81[code & 0xFF] = 0;
      if (lead == NARROW_LEAD_82) t.narrow_82[code & 0xFF] = 0;
      if (lead == WIDE_LEAD_83) t.half_83[code & 0xFF] = 0;
    } else if (code == VOICING_MARK) {
      t.voiced_wide = {};
    } else if (code == SEMI_VOICING_MARK) {
      t.semi_voiced_wide = {};
    } else if (t.byte_class[code] == ByteClass::Kana) {
      t.byte_class[code] = ByteClass::Plain;
      t.kana_wide[code] = 0;
      t.voiced_wide[code] = 0;
      t.semi_voiced_wide[code] = 0;
    }
  }
  return t;
}

}  // namespace detail

/// The lookup of a run that converts `classes`, those of them in `reversed`
/// the other way, and keeps the characters `kept`.
template <typename Kept>
constexpr ConversionLookup make_lookup(ClassSet classes, const Kept& kept, ClassSet reversed = 0) {
  return detail::build_lookup(classes, kept, reversed);
}

inline constexpr ConversionLookup CONVERSION_LOOKUP =
    detail::build_lookup(DEFAULT_CLASSES, std::array<KeptCode, 0>{}, 0);

/// The one or two bytes a two-byte character becomes by `lookup`, packed as
/// `half_81` is (the one-byte forms of `narrow_81` and `narrow_82` as well);
/// 0 where it stays.
constexpr uint16_t pair_becomes(const ConversionLookup& lookup, uint8_t lead, uint8_t second) {
  if (lead == NARROW_LEAD_81) {
    return lookup.narrow_81[second] != 0 ? lookup.narrow_81[second] : lookup.half_81[second];
  }
  if (lead == NARROW_LEAD_82) return lookup.narrow_82[second];
  if (lead == WIDE_LEAD_83) return lookup.half_83[second];
  return 0;
}

// Every class reversed: the inverse of each table is a function (no two
// characters become the same one), and it names ASCII bytes (below 0x80) and
// two-byte characters only, so that widened ASCII never meets a katakana.
static_assert([] {
  const ConversionLookup f = detail::build_forward(ALL_CLASSES);
  const ConversionLookup r =
      detail::build_lookup(ALL_CLASSES, std::array<KeptCode, 0>{}, ALL_CLASSES);
  int forward = 0, inverse = 0;
  for (int b = 0; b < 256; ++b) {
    forward += (f.kana_wide[b] != 0) + (f.voiced_wide[b] != 0) + (f.semi_voiced_wide[b] != 0) +
               (f.narrow_81[b] != 0) + (f.narrow_82[b] != 0);
    inverse += (r.half_81[b] != 0) + (r.half_83[b] != 0) + (r.kana_wide[b] != 0);
    if (r.byte_class[b] == ByteClass::Kana && b >= 0x80) return false;
    if (r.narrow_81[b] != 0 || r.narrow_82[b] != 0 || r.voiced_wide[b] != 0) return false;
  }
  // Every code a katakana becomes lies in the rows of NARROW_LEAD_81 or WIDE_LEAD_83.
  for (int b = 0; b < 256; ++b) {
    for (const uint16_t c : {f.kana_wide[b], f.voiced_wide[b], f.semi_voiced_wide[b]}) {
      if (c != 0 && (c >> 8) != NARROW_LEAD_81 && (c >> 8) != WIDE_LEAD_83) return false;
    }
  }
  return forward == inverse;
}());

// The symbol table may only use the lead bytes the lookup has rows for.
static_assert([] {
  for (std::size_t k = 0; k < fullwidth_symbols.size() / 2; ++k) {
    const int lead = detail::code_at(fullwidth_symbols, k) >> 8;
    if (lead != NARROW_LEAD_81 && lead != NARROW_LEAD_82) return false;
  }
  return true;
}());

// The katakana range above is exactly the kana table, less the long-vowel mark.
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const bool in_range = b >= KANA_MIN && b <= KANA_MAX && b != LONG_VOWEL_MARK;
    if (in_range != (CONVERSION_LOOKUP.byte_class[b] == ByteClass::Kana)) return false;
  }
  return true;
}());

// Every control byte is a plain byte at most CONTROL_MAX (the SIMD kernels
// find them as "at most CONTROL_MAX"), and the voicing marks are plain bytes.
static_assert([] {
  for (int b = 0; b < 256; ++b) {
    const auto c = static_cast<uint8_t>(b);
    if (is_control(c) && (b > CONTROL_MAX || CONVERSION_LOOKUP.byte_class[b] != ByteClass::Plain))
      return false;
  }
  return CONVERSION_LOOKUP.byte_class[VOICING_MARK] == ByteClass::Plain &&
         CONVERSION_LOOKUP.byte_class[SEMI_VOICING_MARK] == ByteClass::Plain;
}());

}  // namespace mojiyose
