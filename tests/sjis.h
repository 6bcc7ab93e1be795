#pragma once

#include <string>
#include <string_view>

/// Conversions between UTF-8 and Shift_JIS (Windows code page 932) through the C
/// library's iconv, so that tests can state expected text in readable Japanese
/// and check bytes written by hand against an independent encoder.
namespace testing_sjis {

/// `utf8` as Shift_JIS bytes; fails the test if a character has no code.
std::string to_sjis(std::string_view utf8);
/// `utf8` as Shift_JIS bytes, the yen sign ¥ (U+00A5, which iconv's code
/// page 932 has no code for) as 0x5C, the yen sign of JIS X 0201.
std::string sjis_of(std::string_view utf8);
/// `sjis` decoded to UTF-8; fails the test if a byte sequence is invalid.
std::string to_utf8(std::string_view sjis);
/// `utf8` in the encoding iconv names `to` (EUC-JP, UTF-16LE...); fails the
/// test if a character has no code there.
std::string from_utf8(std::string_view utf8, const char* to);
/// Bytes from hex pairs: "82 60 0A" → "\x82\x60\n".
std::string hex(std::string_view pairs);
/// Bytes as hex pairs, for failure messages.
std::string to_hex(std::string_view bytes);
/// Every LF in `text` as CR LF.
std::string crlf(std::string_view text);

}  // namespace testing_sjis
