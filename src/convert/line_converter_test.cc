#include "convert/line_converter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "sjis.h"

namespace mojiyose {
namespace {

using testing_sjis::hex;
using testing_sjis::to_hex;
using testing_sjis::to_sjis;

/// Converts `text` given as consecutive pieces cut at `cuts` (ascending offsets).
std::string convert_pieces(const std::string& text, const std::vector<std::size_t>& cuts) {
  std::string out;
  LineCarry carry;
  std::vector<uint8_t> buffer;
  std::size_t start = 0;
  auto piece = [&](std::size_t end) {
    const std::size_t n = end - start;
    buffer.assign(converted_size_bound(n), 0);
    const std::size_t got = convert_line(reinterpret_cast<const uint8_t*>(text.data()) + start, n,
                                         carry, buffer.data());
    EXPECT_LE(got, converted_size_bound(n));
    out.append(reinterpret_cast<const char*>(buffer.data()), got);
    start = end;
  };
  for (std::size_t cut : cuts) piece(cut);
  piece(text.size());
  uint8_t tail[2];
  out.append(reinterpret_cast<const char*>(tail), finish_conversion(carry, tail));
  return out;
}

std::string convert_whole(const std::string& text) {
  return convert_pieces(text, {});
}

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

/// Readable cases, written in UTF-8 and encoded to Shift_JIS for the test.
Case S(const char* name, const char* in, const char* out) {
  return {name, to_sjis(in), to_sjis(out)};
}
/// Byte-level cases.
Case H(const char* name, const char* in, const char* out) {
  return {name, hex(in), hex(out)};
}

std::vector<Case> conversion_cases() {
  return {
      // Full-width digits, Latin letters and the yen sign become single bytes.
      S("digits", "０１２３４５６７８９", "0123456789"),
      S("capitals", "ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ",
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
      S("small letters", "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ",
        "abcdefghijklmnopqrstuvwxyz"),
      H("yen", "81 8F", "5C"),
      // Codes just outside the digit and letter ranges stay two bytes.
      H("below digits", "82 4E", "82 4E"),
      H("above digits", "82 59", "82 59"),
      H("below capitals", "82 5F", "82 5F"),
      H("above capitals", "82 7A", "82 7A"),
      H("below small", "82 80", "82 80"),
      H("above small", "82 9B", "82 9B"),
      // The 24 symbols, with the codes whose display form is ambiguous.
      S("symbols", "－＋＊／　．，！＃＄％＆’（）＝￣｜＜＞？：；＠", "-+*/ .,!#$%&'()=~|<>?:;@"),
      H("minus sign", "81 7C", "2D"),
      H("overline", "81 50", "7E"),
      H("right single quote", "81 66", "27"),
      H("ideographic space", "81 40", "20"),
      // Full-width symbols not in the table stay as they are.
      H("unlisted symbols",
        "81 41 81 42 81 45 81 5B 81 68 81 6D 81 6E 81 6F 81 70 81 4F 81 51 81 5F 81 4D",
        "81 41 81 42 81 45 81 5B 81 68 81 6D 81 6E 81 6F 81 70 81 4F 81 51 81 5F 81 4D"),
      // Plain and voiced half-width katakana.
      S("all plain kana", "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯ",
        "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲ"
        "ンァィゥェォャュョッ"),
      S("all voiced pairs", "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ",
        "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ"),
      H("ga keeps length", "B6 DE", "83 4B"),
      H("pa", "CA DF", "83 70"),
      H("a i grows by two", "B1 B2", "83 41 83 43"),
      H("vu is u and a lone mark", "B3 DE", "83 45 DE"),
      H("ka with semi-voicing mark", "B6 DF", "83 4A DF"),
      S("long vowel mark stays", "ｺｰﾋｰ", "コｰヒｰ"),
      H("lone marks and punctuation", "DE DF A1 A2 A3 A4 A5 B0", "DE DF A1 A2 A3 A4 A5 B0"),
      H("kana at the end", "41 B1", "41 83 41"),
      // Text that no rule touches.
      S("kanji kana", "漢字かなカナ", "漢字かなカナ"),
      S("ascii", "plain ASCII, 123 \\ ~\n", "plain ASCII, 123 \\ ~\n"),
      H("empty", "", ""),
      H("only LF", "0A", "0A"),
      H("controls and high single bytes", "00 09 1B 7F 80 A0 FD FE FF",
        "00 09 1B 7F 80 A0 FD FE FF"),
      // Several conversions in a row; a converted character is not scanned again.
      S("one two A", "１２Ａ", "12A"),
      S("both directions", "ＡＢ＝ｱｲ", "AB=アイ"),
      H("both directions bytes", "82 60 82 61 81 81 B1 B2", "41 42 3D 83 41 83 43"),
      // A second byte 0x82 is never a lead byte.
      H("second byte 0x82", "8D 82 82 60", "8D 82 41"),
      // A lead byte takes whatever byte follows it, a LF or a NUL included.
      H("lead before LF", "82 0A", "82 0A"),
      H("lead at the end", "41 42 82", "41 42 82"),
      H("lead before NUL", "82 00 82 60", "82 00 41"),
      H("second byte looks like kana", "88 B1", "88 B1"),
      // NUL is a byte like any other.
      H("NUL inside", "41 00 B1 00 82 60", "41 00 83 41 00 41"),
      // Vendor and user-defined characters (lead bytes 0xED-0xFC) pass whole.
      H("NEC selected IBM", "ED 40 ED B1 EE FC", "ED 40 ED B1 EE FC"),
      H("IBM extension", "FA 40 FA B1 FB 82 FC 4B", "FA 40 FA B1 FB 82 FC 4B"),
      H("user-defined", "F0 40 F0 B6 F9 DE", "F0 40 F0 B6 F9 DE"),
      H("0xEB lead", "EB 82 60", "EB 82 60"),
  };
}

TEST(ConvertLine, TableOfCases) {
  for (const Case& c : conversion_cases()) {
    EXPECT_EQ(to_hex(convert_whole(c.in)), to_hex(c.out)) << c.name;
  }
}

TEST(ConvertLine, SameResultWhereverThePiecesAreCut) {
  for (const Case& c : conversion_cases()) {
    for (std::size_t cut = 0; cut <= c.in.size(); ++cut) {
      EXPECT_EQ(to_hex(convert_pieces(c.in, {cut})), to_hex(c.out)) << c.name << " cut at " << cut;
    }
    std::vector<std::size_t> every_byte;
    for (std::size_t i = 1; i < c.in.size(); ++i) every_byte.push_back(i);
    EXPECT_EQ(to_hex(convert_pieces(c.in, every_byte)), to_hex(c.out)) << c.name << " byte by byte";
  }
}

TEST(ConvertLine, RandomBytesGiveTheSameResultInAnyPieces) {
  std::mt19937 rng(12345);
  // Bytes weighted towards the ones with rules, so that pairs meet at the cuts.
  const std::string interesting = hex("81 82 83 88 E0 ED FC B1 B6 CA DE DF 4F 60 8F 7C 0A 00 41");
  for (int round = 0; round < 300; ++round) {
    std::string text(1 + rng() % 200, '\0');
    for (char& c : text) {
      c = rng() % 2 ? interesting[rng() % interesting.size()] : static_cast<char>(rng());
    }
    const std::string whole = convert_whole(text);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 7; at < text.size(); at += 1 + rng() % 9) cuts.push_back(at);
    ASSERT_EQ(to_hex(convert_pieces(text, cuts)), to_hex(whole)) << to_hex(text);
  }
}

TEST(ConvertLine, GrowthIsBoundedAndNothingIsCut) {
  const std::string kana(4095, '\xB1');
  const std::string out = convert_whole(kana);
  ASSERT_EQ(out.size(), 8190u);
  for (std::size_t i = 0; i < out.size(); i += 2) {
    ASSERT_EQ(out.substr(i, 2), "\x83\x41") << i;
  }
  const std::string two_thousand = convert_whole(std::string(2000, '\xB2'));
  EXPECT_EQ(two_thousand.size(), 4000u);
}

TEST(ConvertLine, CarryIsEmptyAfterALineEnd) {
  for (const char* text : {"B1 0A", "82 0A", "B6 DE 0A", "82 60 0A"}) {
    const std::string in = hex(text);
    LineCarry carry;
    uint8_t out[16];
    convert_line(reinterpret_cast<const uint8_t*>(in.data()), in.size(), carry, out);
    EXPECT_TRUE(carry.empty()) << text;
  }
}

}  // namespace
}  // namespace mojiyose
