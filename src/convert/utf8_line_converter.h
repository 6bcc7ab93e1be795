#pragma once

#include <cstddef>
#include <cstdint>

#include "convert/line_converter.h"
#include "convert/utf8_class.h"

/// The width conversion of UTF-8 text (utf8_class.h), as line_converter.h for
/// Shift_JIS: a state machine over delivered bytes whose carry keeps what the
/// end of one piece leaves undecided, so that the result never depends on where
/// a line is cut.
///
/// At each byte: where the byte and the two after it are a character that
/// converts, it converts - a half-width katakana with the voicing mark after it
/// (its three bytes) into the voiced katakana where the tables pair them; every
/// other byte passes as it is, one at a time, malformed or not. A converted
/// character is never scanned again.
namespace mojiyose {

/// The carry: the bytes at the end of the text so far whose meaning depends on
/// the bytes after them - the start of a character that may convert, or a
/// half-width katakana that a voicing mark may follow, with the start of one.
struct Utf8Carry {
  uint8_t bytes[utf8::CARRY_MAX] = {};
  uint8_t size = 0;

  bool empty() const { return size == 0; }
};

/// The room `convert_line_utf8` needs for `n` input bytes and the carry,
/// which is written out as well: in the default direction no character grows;
/// `growth` is the lookup's (utf8::Utf8Lookup::growth) where a class converts
/// the other way.
constexpr std::size_t utf8_converted_size_bound(std::size_t n, std::size_t growth = 1) {
  return growth * (n + utf8::CARRY_MAX);
}
/// The most it is for any lookup.
inline constexpr std::size_t UTF8_GROWTH_MAX = 3;

/// As `convert_line`, for UTF-8, by the rules of `lookup`.
std::size_t convert_line_utf8(const uint8_t* in, std::size_t n, Utf8Carry& carry, uint8_t* out,
                              const utf8::Utf8Lookup& lookup = utf8::UTF8_LOOKUP);

/// As `convert_until_control`, for UTF-8: stops before a control byte and
/// before a character whose bytes, or whose voicing mark's, a control byte
/// comes among; and once `plain_limit` bytes in a row have passed unchanged.
ConvertProgress convert_until_control_utf8(const uint8_t* in, std::size_t n, Utf8Carry& carry,
                                           uint8_t* out, std::size_t plain_limit,
                                           const utf8::Utf8Lookup& lookup = utf8::UTF8_LOOKUP);

/// Ends the text: writes what `carry` still holds (at most CARRY_MAX bytes,
/// converted where they convert) to `out` and empties it.
std::size_t finish_conversion_utf8(Utf8Carry& carry, uint8_t* out,
                                   const utf8::Utf8Lookup& lookup = utf8::UTF8_LOOKUP);

/// As `sjis_unit`, for UTF-8.
UnitStep utf8_unit(const uint8_t* in, std::size_t n, const utf8::Utf8Lookup& lookup);

}  // namespace mojiyose
