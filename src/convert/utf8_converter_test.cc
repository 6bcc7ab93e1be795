// The UTF-8 reading as a caller of the library gets it: the width rules
// against the reference (whose rules are the Shift_JIS ones decoded through
// iconv), through every kernel (the `kernel` option), in blocks cut anywhere;
// and the detection of the reading, and ascii_length, the scan it starts
// with. The tests of both readings (random text, block edges, dense runs,
// parts on threads and SplitConverter's parts of small blocks) are
// text_converter_test.cc's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/encoding_detector.h"
#include "convert/kernel.h"
#include "library_blocks.h"
#include "library_kernels.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace mojiyose {
namespace {

using testing_library::through;
using testing_sjis::to_hex;

TEST(Utf8Rules, TheReferenceRulesAreTheShiftJisRulesInUtf8) {
  // Spot checks of the rules the reference derives through iconv: the kinds of
  // conversion, each once, and the yen sign, the one rule written out.
  const std::vector<reference::Utf8Rule>& rules = reference::utf8_rules();
  auto to = [&rules](const std::string& from) {
    for (const auto& r : rules) {
      if (r.from == from) return r.to;
    }
    return std::string("(none)");
  };
  EXPECT_EQ(to("ｶﾞ"), "ガ");
  EXPECT_EQ(to("ﾎﾟ"), "ポ");
  EXPECT_EQ(to("ｦ"), "ヲ");
  EXPECT_EQ(to("ｳﾞ"), "(none)");
  EXPECT_EQ(to("ｰ"), "(none)");
  EXPECT_EQ(to("Ｚ"), "Z");
  EXPECT_EQ(to("　"), " ");
  EXPECT_EQ(to("’"), "'");
  EXPECT_EQ(to("￣"), "~");
  EXPECT_EQ(to("￥"), "\xC2\xA5");
  EXPECT_EQ(to("＼"), "(none)");
  // 55 katakana, 25 voiced pairs, 10 digits, 52 letters, 24 symbols, the yen sign.
  EXPECT_EQ(rules.size(), 55u + 25u + 10u + 52u + 24u + 1u);
}

/// The tests below run once for each kernel, through the library reading
/// UTF-8 (those of both readings are text_converter_test.cc's).
class Utf8With : public testing_library::ConverterWith {};

INSTANTIATE_TEST_SUITE_P(Utf8, Utf8With,
                         testing::ValuesIn(testing_library::each_kernel_reading(Encoding::Utf8)),
                         testing_library::kernel_name);

TEST_P(Utf8With, CasesOfTheRules) {
  // Input → expected bytes, in UTF-8, DOS text mode as in Shift_JIS.
  const struct {
    std::string in, want;
  } cases[] = {
      {"ｶﾞｲﾄﾞﾌﾞｯｸ\n", "ガイドブック\r\n"},
      {"ﾃﾞｰﾀ番号：１２３４５", "デｰタ番号:12345"},
      {"ＶＯＬ．３　ＡＢＣａｂｚ", "VOL.3 ABCabz"},
      {"￥１，５００（税込）",
       "\xC2\xA5"
       "1,500(税込)"},
      {"－＋＊／！＃＄％＆’＝￣｜＜＞？；＠", "-+*/!#$%&'=~|<>?;@"},
      {"ｳﾞｱﾞﾞﾟｶﾟ", "ウﾞアﾞﾞﾟカﾟ"},             // marks that join nothing stay
      {"ｶ\rﾞ\r\n", "ガ\r\n"},                  // a mark across a CR joins
      {"ｶ\r\nﾞ", "カ\r\nﾞ"},                   // not across a line end
      {"｡｢｣､･ｰ＼～〜", "｡｢｣､･ｰ＼～〜"},        // no rule for these
      {"\xEF\xBB\xBFｱ", "\xEF\xBB\xBFア"},     // a byte-order mark passes
      {"\xEF\xBD\xB6\xBE\x9E", "カ\xBE\x9E"},  // malformed bytes pass
      {"\xEF\xBD", "\xEF\xBD"},                // a character cut by the end
      {"\xEF\xBD\xB6\xEF\xBE", "カ\xEF\xBE"},  // a mark cut by the end
      {"\xE3\r\x80\x80x", " x"},               // a CR inside a character is dropped
      {"\xE3\x80\x81\xE3\x80\x80", "、 "},
      {"ａ\x1Aｂ", "a"},  // Ctrl-Z ends the text
      {"\xFF\xFE\xC0\x80ｱ", "\xFF\xFE\xC0\x80ア"},
      {"Ελληνικά 한국어 😀", "Ελληνικά 한국어 😀"},
  };
  for (const auto& c : cases) {
    const reference::Converted got = through(converter_, c.in, {});
    EXPECT_EQ(to_hex(got.bytes), to_hex(c.want)) << c.in;
    EXPECT_EQ(reference::convert_file_utf8(c.in).bytes, c.want) << "the reference: " << c.in;
    for (std::size_t cut = 1; cut < c.in.size(); ++cut) {
      EXPECT_EQ(to_hex(through(converter_, c.in, {cut}).bytes), to_hex(c.want))
          << c.in << " cut at " << cut;
    }
  }
}

TEST_P(Utf8With, EveryRuleOfTheReference) {
  // Each rule alone, with text around it, and all of them in a row.
  std::string all;
  for (const reference::Utf8Rule& rule : reference::utf8_rules()) {
    expect_same("a" + rule.from + "b\r\n", {}, rule.from);
    all += rule.from;
  }
  expect_same(all + all, {}, "all rules");
}

TEST_P(Utf8With, MarksTakenAcrossBlockEdgesInLongTexts) {
  // Katakana whose voicing mark starts after a 64-byte vector block edge, at
  // each of the mark's three bytes, many times, with unchanged stretches between.
  for (std::size_t shift = 0; shift < 6; ++shift) {
    std::string text;
    for (int block = 0; block < 700; ++block) {
      const std::string head(64 - 3 - shift, 'a');
      text += head + "ｶﾞ" + std::string(block % 30 == 29 ? 64 * 9 : 64 - 3 + shift, 'x');
    }
    expect_same(text + "\r\n", {}, "shift " + std::to_string(shift));
  }
}

TEST(Detection, TheAsciiTextBeforeTheFirstByteAbove0x7FOrCtrlZ) {
  // The byte that ends it at every offset of a text longer than the 64-byte steps.
  for (const char end : {'\x80', '\xFF', '\xE3', '\x1A'}) {
    for (std::size_t at = 0; at <= 200; ++at) {
      std::string text(200, 'a');
      text[77] = '\x7F';
      text[130] = '\x1B';
      if (at < text.size()) text[at] = end;
      const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
      EXPECT_EQ(ascii_length(bytes, text.size()), std::min(at, text.size())) << at;
      EXPECT_EQ(ascii_length(bytes, at / 2), at / 2) << at;
    }
  }
}

TEST(Detection, AChosenReadingIsKept) {
  const std::string sjis_by_chance = testing_sjis::to_sjis("ﾃｽ");
  mojiyose::Converter as_sjis(Options().encoding(TextEncoding::shift_jis));
  EXPECT_EQ(through(as_sjis, sjis_by_chance, {}).bytes, testing_sjis::to_sjis("テス"));
  EXPECT_EQ(as_sjis.encoding_chosen(), TextEncoding::shift_jis);
  mojiyose::Converter as_utf8(Options().encoding(TextEncoding::utf8));
  EXPECT_EQ(through(as_utf8, "abc", {}).bytes, "abc");
  EXPECT_EQ(as_utf8.encoding_chosen(), TextEncoding::utf8);
}

}  // namespace
}  // namespace mojiyose
