#pragma once

#include <string>
#include <string_view>

/// Within the Windows platform sources and entry point only: names as Windows
/// holds them (UTF-16) and as the program holds them (UTF-8).
namespace mojiyose::platform {

/// `wide`, any sequence of UTF-16 code units, as UTF-8. A unit of a surrogate
/// pair that has no partner (a name Windows allows, though it is no text) is
/// written as the three bytes its value would take, the extension of UTF-8
/// known as WTF-8, so that every name converts back to the units it came from.
std::string wide_to_utf8(std::wstring_view wide);

/// The reverse of `wide_to_utf8`. False for bytes that it never gives: not
/// UTF-8 (a sequence cut short, a longer form than needed, past U+10FFFF), or
/// a surrogate pair written as two three-byte sequences.
bool utf8_to_wide(std::string_view utf8, std::wstring& out);

}  // namespace mojiyose::platform
