#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "convert/byte_class.h"
#include "convert/utf8_class.h"

namespace mojiyose {

/// The rules of a run that chose its classes or kept characters (doc/design.md,
/// "classes"): the lookups of both encodings, made once before the text is
/// read. A run with the default classes and nothing kept has none: it uses the
/// compile-time lookups and the SIMD kernels.
struct ConversionRules {
  ClassSet classes = DEFAULT_CLASSES;
  ConversionLookup sjis{};
  utf8::Utf8Lookup utf8{};
  /// UTF-8: the characters of U+FF00-U+FFFF (index as Utf8Lookup::ff) that
  /// these rules convert otherwise than the default's, alone or with a mark
  /// after them. Text before the first of them converts as by the default
  /// rules, so the default's SIMD kernel may take it; where a character
  /// outside that range differs (`utf8_others_differ`), none may.
  std::array<bool, 256> utf8_differs{};
  bool utf8_others_differ = false;
};

/// The rules of `classes` with the characters `kept` left as they are.
ConversionRules make_rules(ClassSet classes, const std::vector<KeptCode>& kept);

/// Whether a run of `classes` keeping `kept` converts exactly as the default:
/// then it needs no ConversionRules.
bool is_default_rules(ClassSet classes, const std::vector<KeptCode>& kept);

/// The characters of `text`, a `--keep=` value in UTF-8 (`utf8`) or in
/// Shift_JIS, as Shift_JIS codes: a character some class converts is named by
/// its code (a half-width katakana written in UTF-8 is the same character as
/// its Shift_JIS byte); any other character is taken as it is and changes
/// nothing. False where `text` is not well-formed in its encoding.
bool parse_kept(std::string_view text, bool utf8, std::vector<KeptCode>& kept);

/// `text`, characters that some class converts (and voicing marks) in
/// `from`, written in UTF-8 where `to_utf8` and in Shift_JIS otherwise: the
/// check mode shows them in the encoding the user types. A character that is
/// none of those is written as '?'.
std::string convertible_in(std::string_view text, Encoding from, bool to_utf8);

}  // namespace mojiyose
