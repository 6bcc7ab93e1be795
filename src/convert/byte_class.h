#pragma once

#include <array>
#include <cstdint>

#include "convert/width_tables.h"

/// How the converter sees each byte, and the 256-entry lookup arrays it converts
/// with. All of it is computed at compile time from the rules and the width
/// tables; nothing here is written by hand.
namespace mojiyose {

/// A byte that starts a two-byte Shift_JIS character. This takes in the vendor and
/// user-defined rows (0xED-0xFC) of Windows-style Shift_JIS as well as JIS X 0208,
/// so that their second bytes are never taken for characters of their own.
constexpr bool is_lead_byte(uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

/// The voicing mark ﾞ and the semi-voicing mark ﾟ.
inline constexpr uint8_t VOICING_MARK = 0xDE;
inline constexpr uint8_t SEMI_VOICING_MARK = 0xDF;

enum class ByteClass : uint8_t {
  Plain,  ///< a single byte that no rule changes
  Lead,   ///< the first byte of a two-byte character
  Kana,   ///< a half-width katakana of the plain kana table
};

struct ConversionLookup {
  std::array<ByteClass, 256> byte_class{};
  /// Full-width code of a half-width katakana, high byte first (0: none).
  std::array<uint16_t, 256> kana_wide{};
  /// Full-width code of a katakana followed by ﾞ, and by ﾟ (0: no voiced pair).
  std::array<uint16_t, 256> voiced_wide{};
  std::array<uint16_t, 256> semi_voiced_wide{};
  /// The single byte a two-byte character becomes, indexed by its second byte,
  /// for the lead bytes 0x81 and 0x82 (0: stays two bytes). No other lead byte has
  /// a conversion.
  std::array<uint8_t, 256> narrow_81{};
  std::array<uint8_t, 256> narrow_82{};
};

namespace detail {

constexpr uint8_t byte_at(std::string_view s, std::size_t i) {
  return static_cast<uint8_t>(s[i]);
}
constexpr uint16_t code_at(std::string_view s, std::size_t k) {
  return static_cast<uint16_t>(byte_at(s, 2 * k) << 8 | byte_at(s, 2 * k + 1));
}

constexpr ConversionLookup build_lookup() {
  ConversionLookup t{};
  for (int b = 0; b < 256; ++b) {
    t.byte_class[b] = is_lead_byte(static_cast<uint8_t>(b)) ? ByteClass::Lead : ByteClass::Plain;
  }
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
  // The two-byte rules, in the order they are tried; the first to claim a code keeps it.
  auto claim = [](std::array<uint8_t, 256>& row, int second, int single) {
    if (row[second] == 0) row[second] = static_cast<uint8_t>(single);
  };
  for (int s = 0x4F; s <= 0x58; ++s) claim(t.narrow_82, s, s - 0x4F + 0x30);  // ０-９
  for (std::size_t k = 0; k < halfwidth_symbols.size(); ++k) {
    const uint16_t code = code_at(fullwidth_symbols, k);
    auto& row = (code >> 8) == 0x81 ? t.narrow_81 : t.narrow_82;
    claim(row, code & 0xFF, byte_at(halfwidth_symbols, k));
  }
  claim(t.narrow_81, 0x8F, 0x5C);                                      // ￥
  for (int s = 0x60; s <= 0x79; ++s) claim(t.narrow_82, s, s - 0x1F);  // Ａ-Ｚ
  for (int s = 0x81; s <= 0x9A; ++s) claim(t.narrow_82, s, s - 0x20);  // ａ-ｚ
  return t;
}

}  // namespace detail

inline constexpr ConversionLookup CONVERSION_LOOKUP = detail::build_lookup();

// The symbol table may only use the lead bytes the lookup has rows for.
static_assert([] {
  for (std::size_t k = 0; k < fullwidth_symbols.size() / 2; ++k) {
    const int lead = detail::code_at(fullwidth_symbols, k) >> 8;
    if (lead != 0x81 && lead != 0x82) return false;
  }
  return true;
}());

}  // namespace mojiyose
