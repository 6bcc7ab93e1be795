#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/byte_class.h"
#include "convert/kernel_tables.h"
#include "convert/utf8_class.h"

namespace mojiyose {

/// The rules of a run that chose its classes or kept characters (doc/design.md,
/// "classes"): the lookups of both encodings and the kernels' tables derived
/// from them, made once before the text is read. A run with the default
/// classes and nothing kept has none: it uses DEFAULT_KERNEL_TABLES, made at
/// compile time by the same function. Either way the same code converts.
struct ConversionRules {
  ClassSet classes = DEFAULT_CLASSES;
  ClassSet reversed = 0;  ///< of `classes`, those that convert the other way
  KernelTables tables = DEFAULT_KERNEL_TABLES;
};

/// Whether the rules widen an ASCII byte (a class of digits, letters, symbols
/// or yen converting the other way): then what ASCII text becomes depends on
/// the reading, and the detection must decide before ASCII text goes on.
constexpr bool widens_ascii(const ConversionRules& rules) {
  for (int b = 0; b < 0x80; ++b) {
    if (rules.tables.sjis.byte_class[b] == ByteClass::Kana) return true;
  }
  return false;
}

/// The rules of `classes`, those of them in `reversed` the other way, with
/// the characters `kept` left as they are.
ConversionRules make_rules(ClassSet classes, const std::vector<KeptCode>& kept,
                           ClassSet reversed = 0);

/// Whether a run of `classes` (`reversed` the other way) keeping `kept`
/// converts exactly as the default: then it needs no ConversionRules.
bool is_default_rules(ClassSet classes, const std::vector<KeptCode>& kept, ClassSet reversed = 0);

/// The characters of `text`, a `--keep=` value in UTF-8 (`utf8`) or in
/// Shift_JIS, as Shift_JIS codes: a character some class converts is named by
/// its code (a half-width katakana written in UTF-8 is the same character as
/// its Shift_JIS byte; ¥ is the byte 0x5C, the yen sign of JIS X 0201); any
/// other character is taken as it is and changes nothing. False where `text`
/// is not well-formed in its encoding.
bool parse_kept(std::string_view text, bool utf8, std::vector<KeptCode>& kept);

/// `text`, characters that some class converts (and voicing marks) in
/// `from`, written in UTF-8 where `to_utf8` and in Shift_JIS otherwise: the
/// check mode shows them in the encoding the user types. A character that is
/// none of those is written as '?'.
std::string convertible_in(std::string_view text, Encoding from, bool to_utf8);

/// The most bytes convertible_in writes for each byte of its text: a
/// half-width katakana, one Shift_JIS byte, is three in UTF-8.
constexpr std::size_t CONVERTIBLE_GROWTH = 3;
/// convertible_in written to `out`, which has room for CONVERTIBLE_GROWTH
/// bytes for each byte of `text`, allocating nothing; returns the bytes written.
std::size_t convertible_into(std::string_view text, Encoding from, bool to_utf8, char* out);

}  // namespace mojiyose
