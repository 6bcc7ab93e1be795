// The UTF-8 reading as a caller of the library gets it: the width rules
// against the reference (whose rules are the Shift_JIS ones decoded through
// iconv), through every kernel (the `kernel` option), in blocks cut anywhere
// and in parts on threads (the `threads` option); and the detection of the
// reading. Kept on SplitConverter itself: parts of small blocks, which the
// library does not split (it splits blocks of SplitConverter::SPLIT_MIN bytes
// or more); and on ascii_length, the scan the detection starts with.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "convert/byte_class.h"
#include "convert/encoding_detector.h"
#include "convert/kernel.h"
#include "convert/split_converter.h"
#include "in_blocks.h"
#include "library_blocks.h"
#include "library_kernels.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace mojiyose {
namespace {

using testing_library::behind_whole_blocks;
using testing_library::first_difference;
using testing_sjis::hex;
using testing_sjis::to_hex;

template <typename Converter>
reference::Converted in_blocks_to(const std::string& text, const std::vector<std::size_t>& cuts,
                                  Converter& converter) {
  reference::Converted result;
  EXPECT_TRUE(testing_blocks::convert_in_blocks(text, cuts, converter, result));
  return result;
}

using testing_library::through;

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
/// UTF-8.
class Utf8With : public testing_library::WithKernel {
 protected:
  void SetUp() override {
    WithKernel::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    converter_ =
        mojiyose::Converter(options(Options().encoding(TextEncoding::utf8).dos_text(true)));
    ASSERT_TRUE(converter_);
  }

  void expect_same(const std::string& text, const std::vector<std::size_t>& cuts,
                   const std::string& what) {
    const reference::Converted want = reference::convert_file_utf8(text);
    const reference::Converted got = through(converter_, text, cuts);
    ASSERT_EQ(got.pieces, want.pieces) << what;
    if (got.bytes != want.bytes) FAIL() << what << ": " << first_difference(got.bytes, want.bytes);
  }

  mojiyose::Converter converter_;
};

/// SplitConverter's own contract, for each kernel's UTF-8 entry.
class Utf8SplitConverterWith : public testing_library::EachKernel {
 protected:
  KernelFunction kernel() const { return GetParam().run_utf8; }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Utf8With, testing::ValuesIn(kernels().begin(), kernels().end()),
                         testing_library::kernel_name);
INSTANTIATE_TEST_SUITE_P(Kernels, Utf8SplitConverterWith,
                         testing::ValuesIn(kernels().begin(), kernels().end()),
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

/// UTF-8 pieces that the rules and the kernels single out, and others.
const std::vector<std::string>& pieces() {
  static const std::vector<std::string> p = [] {
    std::vector<std::string> v = {
        "ｱ",
        "ｶ",
        "ﾊ",
        "ｳ",
        "ﾞ",
        "ﾟ",
        "ｰ",
        "･",
        "ｶﾞ",
        "ﾊﾟ",
        "Ａ",
        "ｚ",
        "０",
        "　",
        "’",
        "￥",
        "￣",
        "＼",
        "～",
        "あ",
        "漢",
        "、",
        "。",
        "「",
        "—",
        "é",
        "😀",
        "\xEF",
        "\xEF\xBD",
        "\xEF\xBE",
        "\xE3",
        "\xE3\x80",
        "\xE2\x80",
        "\x80",
        "\xBF",
        "\xFF",
        "\r\n",
        "\r",
        "\n",
        "\x1A",
        "a",
        "bc",
        "\xEF\xBB\xBF",
    };
    return v;
  }();
  return p;
}

std::string random_utf8(std::mt19937& rng, std::size_t n, bool ctrl_z) {
  std::string text;
  const unsigned mode = rng() % 3;
  while (text.size() < n) {
    const unsigned r = rng() % 100;
    if (mode == 0 && r < 50) {
      text += static_cast<char>('a' + rng() % 26);
    } else if (mode == 1 && r < 5) {
      const char c = static_cast<char>(rng());
      if (c != '\x1A' || ctrl_z) text += c;
    } else {
      const std::string& p = pieces()[rng() % pieces().size()];
      if (p == "\x1A" && (!ctrl_z || rng() % 8 != 0)) continue;
      text += p;
    }
  }
  return text;
}

TEST_P(Utf8With, AgreesWithTheReferenceOnRandomText) {
  std::mt19937 rng(20261224);
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_utf8(rng, 1 + rng() % 3000, true);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 200; at < text.size(); at += 1 + rng() % 300) cuts.push_back(at);
    expect_same(text, cuts, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_P(Utf8With, EveryAlignmentAndBlockEdge) {
  std::mt19937 rng(6);
  for (int round = 0; round < 6; ++round) {
    const std::string text = random_utf8(rng, 300, false);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      expect_same(text, {cut}, "cut at " + std::to_string(cut));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(Utf8With, CasesAtBlockEdges) {
  // Each case straddles a 64-byte vector block edge in every way, and a block
  // cut after every byte of it, after ASCII, after kanji and after katakana
  // (where the AVX2 kernel converts blocks whole).
  const std::string cases[] = {
      "ｶﾞ",
      "ﾊﾟ",
      "ｱ",
      "ｶ\rﾞ",
      "ｶ\r\nﾞ",
      "ｶ\r\r\nﾞ",
      "Ａ",
      "￥",
      "　",
      "’",
      "ｶ\x1Aﾞ",
      "\xE3\r\x80\x80",
      "\xEF\xBD\r\xB6",
      "ｶ\xEF\rﾞ",
      "\r\n",
      "\r",
      "\n",
      "ｶﾞｶﾞ",
      "ｳﾞ",
      "あ",
      "ｶ\n",
      // Where the AVX2 kernel converts a whole block at once: characters of
      // each kind side by side, and malformed bytes that look like them.
      "Ａｶﾞ",
      "ｶﾞＡ",
      "ｱﾊﾟｰ",
      "ｶﾞﾟ",
      "ｶ\xEF\xBEﾞ",
      "ｶ\xEF\xBE\xDE",
      "\xEFｶﾞ",
      "\xEF\xBD\xF1ｱ",
      "\xEF\xBD"
      "1ｱ",
      "\xEF\xBC\xE1Ａ",
  };
  for (const std::string& c : cases) {
    for (std::size_t before = 56; before <= 72; ++before) {
      for (const char* fill : {"a", "\xE6\xBC\xA2", "ｱ"}) {
        std::string text;
        while (text.size() < before) text += fill;
        text = text.substr(0, before) + c + std::string(70, 'b') + "\r\n";
        for (std::size_t cut = before; cut <= before + c.size(); ++cut) {
          expect_same(
              text, {cut},
              to_hex(c) + " after " + std::to_string(before) + ", cut at " + std::to_string(cut));
        }
        expect_same(text, {}, to_hex(c) + " after " + std::to_string(before));
        if (HasFatalFailure()) return;
      }
    }
  }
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

TEST_P(Utf8With, DenseRunsAtEveryOffset) {
  const char* const runs[] = {
      "ｱｲｳｴｵｶｷｸｹｺﾅﾆﾇﾈﾉｦﾝｯ",
      "ｶﾞｷﾞﾊﾟﾋﾟﾎﾟﾄﾞ",
      "ｳﾞｱﾟﾞﾟｰﾞ",
      "０９ＡＺａｚ",
      "－＋＊　＠￥￣’",
      "Ａｶﾞ漢　ｱ０ﾊﾟア",
      "ｶ\r\nﾞＡ\r\nｱ\nＢ",
      "ｶ\rﾞＡ\r\r\nｱ",
      "Ａｶﾞ\x1Aｱ",
      "ﾃﾞｨｽｸﾕｰｻﾞｰ）１２ﾈｯﾄﾜｰｸ｡",
      "ｶ\xEF\xBDｷ\xBEﾞﾃﾞ\xEF\xBD\xF1Ａ\xEFﾊﾟ\xEF\xBE",
  };
  for (const char* run : runs) {
    std::string dense;
    while (dense.size() < 300) dense += run;
    for (std::size_t before = 0; before < 130; ++before) {
      const std::string text = std::string(before, 'a') + dense + std::string(70, 'b') + "\r\n";
      const std::string what = std::string(run) + " after " + std::to_string(before);
      expect_same(text, {}, what);
      expect_same(text, {before + 1 + before % 64}, what + ", cut");
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(Utf8With, AgreesWithTheReferenceOnLargeBlocksInParts) {
  // Large blocks in two to four parts, among them dense katakana with no LF.
  std::mt19937 rng(1224);
  for (int round = 0; round < 6; ++round) {
    const std::size_t block = round % 2 ? 64 * 1024 : SpanWriter::READ_SIZE;
    std::string text;
    while (text.size() < 2 * block + 100000) {
      text += random_utf8(rng, 1 + rng() % 3000, false);
      if (rng() % 8 == 0) {
        const std::string run = rng() % 2 ? "ｶﾞｱ" : "漢字";
        for (std::size_t k = rng() % 6000; k > 0; --k) text += run;
      }
    }
    if (round >= 4) text.at(block + block / 8 * (round == 4 ? 1 : 7)) = '\x1A';
    // Before it, ASCII lines that convert to themselves, a piece each: the
    // first block and the split choice's first round up to its trials of
    // parts, so that the text's blocks are the ones tried in parts.
    std::vector<std::size_t> cuts;
    const reference::Converted want =
        behind_whole_blocks(text, block, reference::convert_file_utf8(text), cuts);
    mojiyose::Converter in_parts(
        options(Options().encoding(TextEncoding::utf8).dos_text(true).threads(2 + round % 3)));
    const reference::Converted got = through(in_parts, text, cuts);
    ASSERT_EQ(got.pieces, want.pieces) << "round " << round;
    ASSERT_TRUE(got.bytes == want.bytes)
        << "round " << round << ": " << first_difference(got.bytes, want.bytes);
    // That the parts were taken over, which no caller sees, is
    // SplitConverter's (ConversionClasses.PartsOfUtf8TextAreTakenOver...).
  }
}

TEST_P(Utf8SplitConverterWith, SmallPartsOfRandomTextAgreeWithTheReference) {
  std::mt19937 rng(4097);
  for (int round = 0; round < 200; ++round) {
    const std::string text = random_utf8(rng, 200 + rng() % 12000, round % 3 == 0);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 300; at < text.size(); at += 1 + rng() % 700) cuts.push_back(at);
    const reference::Converted want = reference::convert_file_utf8(text);
    SplitConverter split(2 + round % 3, kernel(), 1, Encoding::Utf8);
    const reference::Converted got = in_blocks_to(text, cuts, split);
    ASSERT_EQ(got.pieces, want.pieces) << "round " << round;
    ASSERT_TRUE(got.bytes == want.bytes)
        << "round " << round << ": " << first_difference(got.bytes, want.bytes);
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
