#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/byte_class.h"

/// The width conversion of one line of Shift_JIS text.
///
/// A line may reach the converter in several pieces (a long line is read in
/// pieces of at most LINE_PIECE_MAX bytes). The converter is a small state
/// machine: what the end of one piece leaves undecided - a lead byte whose
/// second byte is in the next piece, or a half-width katakana that a voicing
/// mark may follow - is kept in the carry for the next call, so the converted
/// bytes never depend on where the line was cut.
///
/// Rules, in the order they are tried:
/// - a two-byte character (lead byte 0x81-0x9F or 0xE0-0xFC and the byte after
///   it): a full-width digit, one of the 24 full-width symbols, the yen sign ￥ or a
///   full-width Latin letter becomes one byte; any other stays as it is;
/// - a half-width katakana with ﾞ or ﾟ that forms one of the 25 voiced pairs
///   becomes the full-width voiced katakana;
/// - any other of the 55 half-width katakana becomes its full-width katakana;
/// - every other byte, NUL included, stays as it is.
/// A converted character is never scanned again.
namespace mojiyose {

/// The carry: the state one call leaves for the next, a byte whose meaning
/// depends on the byte after it.
struct LineCarry {
  enum class Kind : uint8_t { None, Lead, Kana };
  Kind kind = Kind::None;
  uint8_t byte = 0;

  bool empty() const { return kind == Kind::None; }
};

/// The room `convert_line` needs for `n` input bytes: each byte can become two,
/// and a carried byte is written out as well.
constexpr std::size_t converted_size_bound(std::size_t n) {
  return 2 * (n + 1);
}

/// Converts `n` bytes at `in`, continuing what `carry` holds from the previous
/// piece, and writes the result to `out`, which has room for
/// `converted_size_bound(n)` bytes. Returns the number of bytes written. A byte
/// whose meaning depends on the next piece is kept in `carry`, not written.
/// Time is linear in `n`; nothing is allocated.
/// The rules are those of `lookup`: the default classes unless a run chose others.
std::size_t convert_line(const uint8_t* in, std::size_t n, LineCarry& carry, uint8_t* out,
                         const ConversionLookup& lookup = CONVERSION_LOOKUP);

/// How far `convert_until_control` got.
struct ConvertProgress {
  std::size_t consumed;  ///< input bytes converted, or kept in the carry
  std::size_t written;   ///< output bytes
};

/// `convert_line` for text as it comes from the file, before the reading
/// rules: it stops before a control byte (CR, LF, Ctrl-Z) and before a
/// character that one of them follows, leaving those to the caller. It also
/// stops once `plain_limit` characters in a row have passed unchanged, so that
/// the caller can hand the text back to a kernel. `out` needs room for
/// `converted_size_bound(n)` bytes.
ConvertProgress convert_until_control(const uint8_t* in, std::size_t n, LineCarry& carry,
                                      uint8_t* out, std::size_t plain_limit,
                                      const ConversionLookup& lookup = CONVERSION_LOOKUP);

/// Ends the text: writes what `carry` still holds (at most two bytes) to `out`
/// and empties it. A lead byte at the very end stays as it is.
std::size_t finish_conversion(LineCarry& carry, uint8_t* out,
                              const ConversionLookup& lookup = CONVERSION_LOOKUP);

/// What the text at `in` (`n` bytes, at least one, up to the end of a line
/// with the reading rules applied) starts with: how many bytes make one step of
/// the conversion, and whether that step changes them. The check mode goes
/// over a line with it, a character (or a katakana and its mark) at a time.
struct UnitStep {
  std::size_t consumed;
  bool changes;
};
UnitStep sjis_unit(const uint8_t* in, std::size_t n,
                   const ConversionLookup& lookup = CONVERSION_LOOKUP);

}  // namespace mojiyose
