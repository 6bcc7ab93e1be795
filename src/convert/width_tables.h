#pragma once

#include <cstddef>
#include <iterator>
#include <string_view>

/// The width tables: every conversion that is not computed from a code range.
/// Each is a constant Shift_JIS byte string; the entries of a pair are matched by
/// position (entry k of one with entry k of the other). The lookup arrays the
/// converter uses are derived from these strings at compile time (byte_class.h),
/// so these strings are the only place the conversions are written down.
namespace mojiyose {

// clang-format off

/// 24 full-width symbols, two bytes each:
/// －＋＊／　．，！＃＄％＆’（）＝￣｜＜＞？：；＠
/// (0x817C is the JIS minus sign, 0x8150 the overline, 0x8166 the right single quote.)
inline constexpr std::string_view fullwidth_symbols =
    "\x81\x7C" "\x81\x7B" "\x81\x96" "\x81\x5E" "\x81\x40" "\x81\x44"
    "\x81\x43" "\x81\x49" "\x81\x94" "\x81\x90" "\x81\x93" "\x81\x95"
    "\x81\x66" "\x81\x69" "\x81\x6A" "\x81\x81" "\x81\x50" "\x81\x62"
    "\x81\x83" "\x81\x84" "\x81\x48" "\x81\x46" "\x81\x47" "\x81\x97";

/// The single bytes the full-width symbols become, in the same order.
inline constexpr std::string_view halfwidth_symbols = "-+*/ .,!#$%&'()=~|<>?:;@";

/// 25 pairs of a half-width katakana and a voicing mark (0xDE) or a semi-voicing
/// mark (0xDF): ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ
inline constexpr std::string_view halfwidth_voiced_kana =
    "\xB6\xDE" "\xB7\xDE" "\xB8\xDE" "\xB9\xDE" "\xBA\xDE"
    "\xBB\xDE" "\xBC\xDE" "\xBD\xDE" "\xBE\xDE" "\xBF\xDE"
    "\xC0\xDE" "\xC1\xDE" "\xC2\xDE" "\xC3\xDE" "\xC4\xDE"
    "\xCA\xDE" "\xCB\xDE" "\xCC\xDE" "\xCD\xDE" "\xCE\xDE"
    "\xCA\xDF" "\xCB\xDF" "\xCC\xDF" "\xCD\xDF" "\xCE\xDF";

/// The full-width voiced katakana those pairs become:
/// ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ
inline constexpr std::string_view fullwidth_voiced_kana =
    "\x83\x4B" "\x83\x4D" "\x83\x4F" "\x83\x51" "\x83\x53"
    "\x83\x55" "\x83\x57" "\x83\x59" "\x83\x5B" "\x83\x5D"
    "\x83\x5F" "\x83\x61" "\x83\x64" "\x83\x66" "\x83\x68"
    "\x83\x6F" "\x83\x72" "\x83\x75" "\x83\x78" "\x83\x7B"
    "\x83\x70" "\x83\x73" "\x83\x76" "\x83\x79" "\x83\x7C";

/// 55 half-width katakana, one byte each:
/// ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯ
inline constexpr std::string_view halfwidth_kana =
    "\xB1\xB2\xB3\xB4\xB5\xB6\xB7\xB8\xB9\xBA\xBB\xBC\xBD\xBE\xBF"
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF"
    "\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7\xD8\xD9\xDA\xDB\xDC"
    "\xA6\xDD\xA7\xA8\xA9\xAA\xAB\xAC\xAD\xAE\xAF";

/// The full-width katakana they become:
/// アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲンァィゥェォャュョッ
inline constexpr std::string_view fullwidth_kana =
    "\x83\x41" "\x83\x43" "\x83\x45" "\x83\x47" "\x83\x49"
    "\x83\x4A" "\x83\x4C" "\x83\x4E" "\x83\x50" "\x83\x52"
    "\x83\x54" "\x83\x56" "\x83\x58" "\x83\x5A" "\x83\x5C"
    "\x83\x5E" "\x83\x60" "\x83\x63" "\x83\x65" "\x83\x67"
    "\x83\x69" "\x83\x6A" "\x83\x6B" "\x83\x6C" "\x83\x6D"
    "\x83\x6E" "\x83\x71" "\x83\x74" "\x83\x77" "\x83\x7A"
    "\x83\x7D" "\x83\x7E" "\x83\x80" "\x83\x81" "\x83\x82"
    "\x83\x84" "\x83\x86" "\x83\x88"
    "\x83\x89" "\x83\x8A" "\x83\x8B" "\x83\x8C" "\x83\x8D" "\x83\x8F"
    "\x83\x92" "\x83\x93"
    "\x83\x40" "\x83\x42" "\x83\x44" "\x83\x46" "\x83\x48"
    "\x83\x83" "\x83\x85" "\x83\x87" "\x83\x62";

/// The half-width punctuation and the long-vowel mark, one byte each, that the
/// class `punct` converts (off by default): ｡｢｣､･ｰ
inline constexpr std::string_view halfwidth_punct = "\xA1\xA2\xA3\xA4\xA5\xB0";

/// The full-width characters they become: 。「」、・ー
inline constexpr std::string_view fullwidth_punct =
    "\x81\x42" "\x81\x75" "\x81\x76" "\x81\x41" "\x81\x45" "\x81\x5B";

/// The same full-width characters in Unicode (U+3002 U+300C U+300D U+3001
/// U+30FB U+30FC): none of them is in the katakana row that the UTF-8 rules
/// compute code points for, but ー.
inline constexpr char32_t fullwidth_punct_unicode[] = {0x3002, 0x300C, 0x300D,
                                                       0x3001, 0x30FB, 0x30FC};

/// The pair that the class `vu` converts (off by default): ｳﾞ becomes ヴ.
inline constexpr std::string_view halfwidth_vu = "\xB3\xDE";
inline constexpr std::string_view fullwidth_vu = "\x83\x94";

// clang-format on

static_assert(fullwidth_punct.size() == 2 * halfwidth_punct.size());
static_assert(std::size(fullwidth_punct_unicode) == halfwidth_punct.size());
static_assert(fullwidth_symbols.size() == 2 * halfwidth_symbols.size());
static_assert(halfwidth_symbols.size() == 24);
static_assert(halfwidth_voiced_kana.size() == fullwidth_voiced_kana.size());
static_assert(halfwidth_voiced_kana.size() == 2 * 25);
static_assert(fullwidth_kana.size() == 2 * halfwidth_kana.size());
static_assert(halfwidth_kana.size() == 55);

}  // namespace mojiyose
