// The conversion as a caller of the library gets it, in both readings
// (Shift_JIS and UTF-8: a test suite instantiated once for each reading it
// runs in, its tables with a column for each), through every kernel (by
// name, the `kernel` option) and in parts on threads (the `threads` option),
// against the reference: random text cut anywhere, every alignment and block
// edge, piece boundaries, dense runs, Ctrl-Z. And, kept on SplitConverter
// itself, what the library cannot reach: parts of blocks of any size (the
// library splits only blocks of SplitConverter::SPLIT_MIN bytes or more) and
// the count of parts taken over, which no caller sees. The rules of UTF-8
// alone are utf8_converter_test.cc's.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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
using testing_sjis::hex;
using testing_sjis::to_hex;

/// The text given to `converter` in blocks cut at `cuts`, written to memory.
template <typename Converter>
reference::Converted in_blocks_to(const std::string& text, const std::vector<std::size_t>& cuts,
                                  Converter& converter) {
  reference::Converted result;
  EXPECT_TRUE(testing_blocks::convert_in_blocks(text, cuts, converter, result));
  return result;
}

using testing_library::ConverterWith;
using testing_library::each_kernel_reading;
using testing_library::first_difference;
using testing_library::through;

/// The tests below run once for each kernel, through the library, in each
/// reading; one this build or CPU cannot run is skipped, and says so.
class ReadingWith : public ConverterWith {};
/// The same, in Shift_JIS only.
class ShiftJisWith : public ConverterWith {};

/// SplitConverter's own contract, for each kernel (see the top of the file),
/// in each reading, and in Shift_JIS only.
class SplitConverterWith : public testing_library::EachKernel {};
class ShiftJisSplitConverterWith : public testing_library::EachKernel {};

INSTANTIATE_TEST_SUITE_P(ShiftJis, ReadingWith,
                         testing::ValuesIn(each_kernel_reading(Encoding::ShiftJis)),
                         testing_library::kernel_name);
INSTANTIATE_TEST_SUITE_P(Utf8, ReadingWith, testing::ValuesIn(each_kernel_reading(Encoding::Utf8)),
                         testing_library::kernel_name);
INSTANTIATE_TEST_SUITE_P(ShiftJis, ShiftJisWith,
                         testing::ValuesIn(each_kernel_reading(Encoding::ShiftJis)),
                         testing_library::kernel_name);
INSTANTIATE_TEST_SUITE_P(ShiftJis, SplitConverterWith,
                         testing::ValuesIn(each_kernel_reading(Encoding::ShiftJis)),
                         testing_library::kernel_name);
INSTANTIATE_TEST_SUITE_P(Utf8, SplitConverterWith,
                         testing::ValuesIn(each_kernel_reading(Encoding::Utf8)),
                         testing_library::kernel_name);
INSTANTIATE_TEST_SUITE_P(ShiftJis, ShiftJisSplitConverterWith,
                         testing::ValuesIn(each_kernel_reading(Encoding::ShiftJis)),
                         testing_library::kernel_name);

/// Random text over every byte value, weighted towards the bytes the rules and
/// the kernels single out, so that they meet block edges, alignments and each other.
std::string random_text(std::mt19937& rng, std::size_t n) {
  static const std::string special = hex(
      "0D 0A 1A 81 82 83 88 9F E0 EA ED FC FD 40 41 4F 58 60 7A 81 8F 97 9A B0 B1 B6 CA CE DD DE "
      "DF A5 A6 00");
  std::string text(n, '\0');
  const unsigned mode = rng() % 4;
  for (char& c : text) {
    const unsigned r = rng() % 100;
    if (mode == 0) {
      c = static_cast<char>(rng());  // uniform bytes
    } else if (r < 50 + 10 * mode) {
      c = static_cast<char>('a' + rng() % 26);  // long plain stretches
    } else if (r < 85) {
      c = special[rng() % special.size()];
    } else if (r < 95) {
      c = "\x88\x9F\x82\xA0\x83\x41"[rng() % 6];  // kanji, hiragana, katakana bytes
    } else {
      c = static_cast<char>(rng());
    }
  }
  return text;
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

/// Random text of `n` bytes or more in the test's reading (a Ctrl-Z among it
/// only where `ctrl_z`): random_text or random_utf8.
std::string random_in(bool utf8, std::mt19937& rng, std::size_t n, bool ctrl_z) {
  if (utf8) return random_utf8(rng, n, ctrl_z);
  std::string text = random_text(rng, n);
  if (!ctrl_z) {
    for (char& c : text) {
      if (c == '\x1A') c = 'z';
    }
  }
  return text;
}

TEST_P(ReadingWith, AgreesWithTheReferenceOnRandomText) {
  std::mt19937 rng(in_reading(20261223u, 20261224u));
  const int rounds = in_reading(400, 300);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = random_in(utf8(), rng, 1 + rng() % 3000, true);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 200; at < text.size(); at += 1 + rng() % 300) cuts.push_back(at);
    expect_same(text, cuts, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_P(ReadingWith, EveryAlignmentAndBlockEdge) {
  // One text, cut once at every offset in turn: each byte meets a block edge,
  // and the SIMD blocks start at every alignment.
  std::mt19937 rng(in_reading(5u, 6u));
  for (int round = 0; round < 6; ++round) {
    const std::string text = random_in(utf8(), rng, 300, in_reading(true, false));
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      expect_same(text, {cut}, "cut at " + std::to_string(cut));
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(ShiftJisWith, PieceBoundariesOfLongLines) {
  // Characters that convert, and CR LF, at every offset around the 4095-byte
  // piece boundary and its multiples.
  const std::string tails[] = {hex("82 60"),       hex("B6 DE"), hex("88 B1"), hex("0D 0A"),
                               hex("82 0D 0A 41"), hex("0A"),    hex("B1"),    hex("81 40")};
  for (const std::string& tail : tails) {
    for (std::size_t filler = 4088; filler <= 4100; ++filler) {
      for (std::size_t lines : {1u, 3u}) {
        std::string text;
        for (std::size_t l = 0; l < lines; ++l) {
          text += std::string(filler * (l + 1) % 9000, 'x') + tail + "y\r\n";
        }
        const std::string what = to_hex(tail) + " after " + std::to_string(filler);
        expect_same(text, {}, what);
        expect_same(text, {4096, 8191}, what + ", cut");
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST_P(ReadingWith, CasesAtBlockEdges) {
  // Each case placed so that its bytes straddle a 64-byte vector block edge of
  // the SIMD kernels in every way, with a block cut after every byte of it,
  // after plain text, after kanji, and after katakana, which make the block
  // before the edge dense (each byte converts; the AVX2 kernel converts such
  // blocks whole).
  std::vector<std::string> sjis_cases;
  for (const char* c : {
           "82 60",       "82 0D 0A",    "82 0A",    "0D 0A",       "0D 41",
           "41 0A",       "B6 DE",       "B6 0D DE", "88 B1",       "8D 82 82 60",
           "82 1A 41",    "81 8F",       "E0 82 60", "FC 82 60",    "81 41 81 40",
           "0D 0D 0A",    "0D",          "82",       "B1",          "1A",
           "82 82 82 60", "ED 0D 0A 41", "B6 0D 0A", "B6 0D 0A DE", "CA 0D 0D 0A DF",
           "B1 0D 1A",
       }) {
    sjis_cases.push_back(hex(c));
  }
  const std::vector<std::string> utf8_cases = {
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
  const std::vector<std::string> sjis_fills = {"a", "\x88", "\xB1"};
  const std::vector<std::string> utf8_fills = {"a", "\xE6\xBC\xA2", "ｱ"};
  for (const std::string& c : in_reading(sjis_cases, utf8_cases)) {
    for (std::size_t before = 56; before <= 72; ++before) {
      for (const std::string& fill : in_reading(sjis_fills, utf8_fills)) {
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

TEST_P(ShiftJisWith, MarksTakenAcrossBlockEdgesInLongTexts) {
  // Every 64-byte block ends with a katakana whose voicing mark starts the next
  // one, for long enough that the kernels' output buffer is refilled at such an
  // edge; in the second text stretches of unchanged blocks come between them.
  const std::string mark_first = hex("DE") + std::string(62, 'a');
  const std::string kana_last = std::string(63, 'a') + hex("B6");
  std::string edges = kana_last;
  std::string stretches = kana_last;
  for (int block = 0; block < 3000; ++block) {
    edges += mark_first + hex("B6");
    stretches += block % 40 == 39 ? mark_first + "a" + std::string(64 * 9, 'x') + kana_last
                                  : mark_first + hex("B6");
  }
  expect_same(edges + hex("DE") + "\r\n", {}, "every edge");
  expect_same(stretches + hex("DE") + "\r\n", {}, "with unchanged stretches");
}

/// Runs of dense text: katakana with and without voicing marks, full-width
/// digits, letters and symbols that become one byte, mixed, and with control
/// bytes among them.
const char* const DENSE_RUNS[] = {
    "B1 B2 B3 B4 B5 C5 C6 C7 A6 DD AF",                 // katakana, no marks
    "B6 DE B7 DE CA DF CB DF C4 DE CE DF",              // voiced and semi-voiced pairs
    "B3 DE B1 DF DE DF B0 DE CA DE DF",                 // marks that join nothing
    "82 4F 82 58 82 60 82 79 82 81 82 9A",              // full-width digits and letters
    "81 7C 81 7B 81 96 81 40 81 97 81 8F 81 50 81 66",  // symbols and the yen sign
    "82 60 B6 DE 88 9F 81 40 B1 82 4F CA DF 83 41",     // mixed, with kanji and katakana
    "B6 0D 0A DE 82 60 0D 0A B1 0A 82 4F",              // with CR LF and a lone LF
    "B6 0D DE 82 0D 60 B1 0D 0D 0A CA",                 // with lone CRs inside characters
    "82 60 B6 DE 1A B1 82 4F",                          // with a Ctrl-Z
    "82 82 60 81 81 40 E0 82 60 B1",                    // second bytes in the lead range
};

/// `run` repeated to at least `size` bytes.
std::string repeated(const std::string& run, std::size_t size) {
  std::string text;
  while (text.size() < size) text += run;
  return text;
}

TEST_P(ReadingWith, DenseRunsAtEveryOffset) {
  // Each run, repeated past several vector blocks, starts at every offset from
  // 0 to 129, so that it crosses 16-, 32- and 64-byte edges in every way, and
  // ends in plain text; the block is also cut inside the run.
  std::vector<std::string> sjis_runs;
  for (const char* run : DENSE_RUNS) sjis_runs.push_back(hex(run));
  const std::vector<std::string> utf8_runs = {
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
  for (const std::string& run : in_reading(sjis_runs, utf8_runs)) {
    const std::string dense = repeated(run, 300);
    for (std::size_t before = 0; before < 130; ++before) {
      const std::string text = std::string(before, 'a') + dense + std::string(70, 'b') + "\r\n";
      const std::string what = (utf8() ? run : to_hex(run)) + " after " + std::to_string(before);
      expect_same(text, {}, what);
      expect_same(text, {before + 1 + before % 64}, what + ", cut");
      if (HasFatalFailure()) return;
    }
  }
}

TEST_P(ShiftJisWith, AgreesWithTheReferenceOnRandomDenseText) {
  // Text made of dense characters almost only, with a few control bytes and
  // kanji, in random blocks.
  const std::string pieces[] = {hex("B1"),    hex("B6 DE"), hex("CA DF"), hex("DE"),
                                hex("DF"),    hex("82 60"), hex("82 4F"), hex("82 9A"),
                                hex("81 40"), hex("81 8F"), hex("81 97"), hex("88 9F"),
                                hex("82 A0"), hex("B0"),    hex("0D 0A"), hex("0D"),
                                hex("0A"),    hex("82"),    hex("1A"),    "a"};
  std::mt19937 rng(64);
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t size = 1 + rng() % 4000;
    while (text.size() < size) {
      const unsigned r = rng() % 1000;
      // Control bytes, a lone lead byte and a Ctrl-Z are rare: one in about 200.
      const std::size_t k = r < 985 ? rng() % 14 : 14 + rng() % 6;
      if (k == 18 && rng() % 4 != 0) continue;  // a Ctrl-Z ends the text: rarer still
      text += pieces[k];
    }
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 300; at < text.size(); at += 1 + rng() % 700) cuts.push_back(at);
    expect_same(text, cuts, "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
}

TEST_P(ReadingWith, AgreesWithTheReferenceOnLargeBlocksInParts) {
  // Large blocks are converted in two to four parts at once, each after the
  // first from a byte that settles past its share of the block: lines of every
  // length meet those points, among them lines longer than a piece and shares
  // with no LF (long runs of a byte that settles or of katakana; in UTF-8 of
  // dense katakana or of kanji), and in the last rounds a Ctrl-Z falls in the
  // first part, the last, or (in Shift_JIS) at a block's start.
  using LongRun = std::string (*)(std::mt19937&);
  const LongRun sjis_run = [](std::mt19937& rng) {
    return std::string(rng() % 20000, rng() % 2 ? 'x' : '\xB1');
  };
  const LongRun utf8_run = [](std::mt19937& rng) {
    const std::string run = rng() % 2 ? "ｶﾞｱ" : "漢字";
    std::string text;
    for (std::size_t k = rng() % 6000; k > 0; --k) text += run;
    return text;
  };
  const LongRun long_run = in_reading(sjis_run, utf8_run);
  std::mt19937 rng(in_reading(1223u, 1224u));
  const int rounds = in_reading(10, 6);
  const int ctrl_z_rounds = in_reading(3, 2);
  for (int round = 0; round < rounds; ++round) {
    const std::size_t block = round % 2 ? 64 * 1024 : SpanWriter::READ_SIZE;
    std::string text;
    while (text.size() < 2 * block + 100000) {
      text += random_in(utf8(), rng, 1 + rng() % 3000, false);
      if (rng() % 8 == 0) text += long_run(rng);
    }
    // A Ctrl-Z in the first part of the second block, in its second part, or
    // at the start of a block.
    const std::size_t ctrl_z_at[] = {block + block / 8, block + 7 * block / 8, 2 * block};
    const int first_ctrl_z = rounds - ctrl_z_rounds;
    if (round >= first_ctrl_z) text.at(ctrl_z_at[round - first_ctrl_z]) = '\x1A';
    // Before it, ASCII lines that convert to themselves, a piece each: the
    // first block and the split choice's first round up to its trials of
    // parts, so that the text's blocks are the ones tried in parts.
    std::vector<std::size_t> cuts;
    const reference::Converted want = behind_whole_blocks(text, block, reference_of(text), cuts);
    mojiyose::Converter in_parts(reading_options(Options().threads(2 + round % 3)));
    const reference::Converted got = through(in_parts, text, cuts);
    ASSERT_EQ(got.pieces, want.pieces) << "round " << round;
    ASSERT_EQ(got.bytes.size(), want.bytes.size()) << "round " << round;
    ASSERT_TRUE(got.bytes == want.bytes)
        << "round " << round << ": " << first_difference(got.bytes, want.bytes);
    // That the parts were taken over, which no caller sees, is
    // SplitConverter's (ConversionClasses.PartsOfUtf8TextAreTakenOver...,
    // ShiftJisSplitConverterWith.SplitsTextWithoutLfAndKeepsItsPieces).
  }
}

TEST_P(ShiftJisSplitConverterWith, SplitsTextWithoutLfAndKeepsItsPieces) {
  // Dense text with no LF at all: each block is still split, and the parts'
  // piece counts, which depend on the fill the part began with, add up to
  // the reference's.
  std::mt19937 rng(2027);
  const std::string pieces[] = {hex("B6 DE"), hex("CA DF"), hex("B1"), hex("82 60"), hex("82 4F"),
                                hex("81 40"), hex("88 9F"), "a",       hex("0D"),    hex("DD")};
  std::string text;
  while (text.size() < 3 * SpanWriter::READ_SIZE) text += pieces[rng() % 10];
  std::vector<std::size_t> cuts;
  for (std::size_t at = SpanWriter::READ_SIZE; at < text.size(); at += SpanWriter::READ_SIZE) {
    cuts.push_back(at);
  }
  const reference::Converted want = reference::convert_file(text);
  SplitConverter split(4, entry());
  const reference::Converted got = in_blocks_to(text, cuts, split);
  EXPECT_EQ(got.pieces, want.pieces);
  EXPECT_TRUE(got.bytes == want.bytes);
  EXPECT_EQ(split.parts_taken_over(), 2u * 3u)
      << "three full blocks, four parts each but the first block";
}

TEST_P(ShiftJisSplitConverterWith, PartsThatBeginInsideLongLinesCountTheirPieces) {
  // Lines about a piece long (and one or two pieces long), with and without
  // CR LF, cut into small blocks that are split into two to four parts: parts
  // begin at every fill, and their first lines end a piece or not.
  for (const std::size_t line : {4093u, 4094u, 4095u, 4096u, 8189u, 8190u, 8191u}) {
    std::string lines;
    for (int k = 0; k < 3; ++k) {
      lines += std::string(line, 'a') + (k == 1 ? "\n" : "\r\n");
      lines += std::string(k + 1, 'b') + "\r\n";
    }
    lines += std::string(line, 'c');
    // And the same with a Ctrl-Z inside the last long line, a LF after it.
    std::vector<std::string> texts = {lines};
    const std::size_t last_line = lines.size() - line - 5 - line;
    for (const std::size_t at : {std::size_t{0}, std::size_t{1}, line / 3, line / 2, line - 1}) {
      texts.push_back(lines);
      texts.back().at(last_line + at) = '\x1A';
    }
    for (const std::string& text : texts) {
      const reference::Converted want = reference::convert_file(text);
      for (const std::size_t block : {997u, 3000u, 5003u}) {
        for (int parts = 2; parts <= 4; ++parts) {
          std::vector<std::size_t> cuts;
          for (std::size_t at = block; at < text.size(); at += block) cuts.push_back(at);
          SplitConverter split(parts, entry(), 1);
          const reference::Converted got = in_blocks_to(text, cuts, split);
          ASSERT_EQ(got.pieces, want.pieces)
              << line << "-byte lines, " << block << "-byte blocks, " << parts << " parts";
          ASSERT_TRUE(got.bytes == want.bytes) << line << " " << block << " " << parts;
          ASSERT_GT(split.parts_taken_over(), 0u);
        }
      }
    }
  }
}

TEST_P(SplitConverterWith, SmallPartsOfRandomTextAgreeWithTheReference) {
  // Blocks of a few hundred bytes split into parts of any size: the parts
  // begin after every kind of byte that settles, next to CRs, katakana and
  // their marks, lead bytes and Ctrl-Z.
  using Text = std::string (*)(std::mt19937&, bool ctrl_z);
  const Text sjis_text = [](std::mt19937& rng, bool ctrl_z) {
    std::string text;
    const std::size_t size = 200 + rng() % 12000;
    while (text.size() < size) {
      text += random_in(false, rng, 1 + rng() % 800, ctrl_z);
      // Lines longer than a piece, of bytes that settle and of katakana that do not.
      if (rng() % 3 == 0) text += std::string(rng() % 9000, rng() % 2 ? 'x' : '\xB1');
    }
    return text;
  };
  const Text utf8_text = [](std::mt19937& rng, bool ctrl_z) {
    return random_utf8(rng, 200 + rng() % 12000, ctrl_z);
  };
  const Text random_text_of_reading = in_reading(sjis_text, utf8_text);
  std::mt19937 rng(in_reading(4096u, 4097u));
  const int rounds = in_reading(300, 200);
  for (int round = 0; round < rounds; ++round) {
    const std::string text = random_text_of_reading(rng, round % 3 == 0);
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 300; at < text.size(); at += 1 + rng() % 700) cuts.push_back(at);
    const reference::Converted want = reference_of(text);
    SplitConverter split(2 + round % 3, entry(), 1, encoding());
    const reference::Converted got = in_blocks_to(text, cuts, split);
    ASSERT_EQ(got.pieces, want.pieces) << "round " << round;
    ASSERT_TRUE(got.bytes == want.bytes)
        << "round " << round << ": " << first_difference(got.bytes, want.bytes);
  }
}

TEST_P(ShiftJisSplitConverterWith, ChoosingSplitsTheTrialBlocksAndKeepsTheBytes) {
  // A converter that chooses (the library's) converts the first block and
  // the first round whole but for the round's last three blocks, its trials
  // of parts, whatever the timings: a text that ends before them is never
  // split. The bytes are the reference's.
  constexpr std::size_t BLOCK = 8192;
  for (const int blocks :
       {1 + SplitChoice::ROUND_MIN - SplitChoice::TRIAL, 1 + SplitChoice::ROUND_MIN}) {
    SCOPED_TRACE(std::to_string(blocks) + " blocks");
    std::mt19937 rng(31);
    std::string text;
    while (text.size() < blocks * BLOCK) text += random_text(rng, 400) + "\r\n";
    text.resize(blocks * BLOCK);
    for (char& c : text) {
      if (c == '\x1A') c = 'z';  // a Ctrl-Z would end the text
    }
    std::vector<std::size_t> cuts;
    for (std::size_t at = BLOCK; at < text.size(); at += BLOCK) cuts.push_back(at);
    const reference::Converted want = reference::convert_file(text);
    SplitConverter split(4, entry(), 1, Encoding::ShiftJis, nullptr, true, true);
    const reference::Converted got = in_blocks_to(text, cuts, split);
    EXPECT_EQ(got.pieces, want.pieces);
    EXPECT_TRUE(got.bytes == want.bytes);
    const uint64_t trials = blocks > SplitChoice::ROUND_MIN ? SplitChoice::TRIAL : 0;
    EXPECT_EQ(split.splits(), trials);
    EXPECT_EQ(split.parts_taken_over(), trials * 3u);
  }
}

/// The ways a SplitChoice takes over `blocks` blocks of a loop whose block
/// costs `whole` seconds whole and `split` seconds in parts (`stall`: one
/// block, that many blocks in, takes a second more); true for parts.
std::vector<bool> choices(double whole, double split, int blocks, int stall = -1) {
  SplitChoice choice;
  std::vector<bool> ways;
  double now = 0;
  for (int k = 0; k < blocks; ++k) {
    const bool in_parts = choice.next(now, SplitConverter::SPLIT_MAX);
    choice.ran(in_parts);
    ways.push_back(in_parts);
    now += (in_parts ? split : whole) + (k == stall ? 1.0 : 0.0);
  }
  return ways;
}

/// The blocks of `ways` converted in parts.
std::vector<int> split_blocks(const std::vector<bool>& ways) {
  std::vector<int> at;
  for (std::size_t k = 0; k < ways.size(); ++k) {
    if (ways[k]) at.push_back(static_cast<int>(k));
  }
  return at;
}

TEST(SplitChoice, PartsOnlyWhereTheyCostLessThanNineTenths) {
  // The first round, of 16 blocks, is whole but for its last three, the
  // trials of parts; each round ends with three trials of the way not
  // chosen, and a round that keeps the way makes the next twice as long, up
  // to 128 (a change of way: 16 next).
  const std::vector<int> trials_while_whole = {13, 14, 15, 45, 46, 47, 109, 110, 111};
  std::vector<int> whole_while_split = {29, 30, 31, 61, 62, 63, 125, 126, 127};
  for (int k = 12; k >= 0; --k) whole_while_split.insert(whole_while_split.begin(), k);
  const struct {
    double whole, split;
    bool parts_chosen;
  } cases[] = {
      {1.0, 0.5, true},                       // twice as fast in parts
      {1.0, 0.89, true},                      // just over a tenth faster
      {1.0, 0.91, false},                     // faster, by less than a tenth: not worth the threads
      {1.0, 1.0, false},  {1.0, 1.3, false},  // slower in parts (two processors and a writer)
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.split) + " in parts against " + std::to_string(c.whole));
    const std::vector<bool> ways = choices(c.whole, c.split, 130);
    if (c.parts_chosen) {
      std::vector<int> whole;
      for (std::size_t k = 0; k < ways.size(); ++k) {
        if (!ways[k]) whole.push_back(static_cast<int>(k));
      }
      EXPECT_EQ(whole, whole_while_split);
    } else {
      EXPECT_EQ(split_blocks(ways), trials_while_whole);
    }
  }
}

TEST(SplitChoice, FollowsTheTextAndIgnoresOneStall) {
  // A stall (a slow read, another process) in one trial block does not turn
  // the choice, in parts or whole: the median cost of the trials counts.
  EXPECT_EQ(split_blocks(choices(1.0, 0.5, 20, 13)), split_blocks(choices(1.0, 0.5, 20)));
  EXPECT_EQ(split_blocks(choices(1.0, 1.5, 20, 12)), split_blocks(choices(1.0, 1.5, 20)));
  // Where the text turns dense, parts are chosen at the end of the round
  // under way: the loop's cost follows the text.
  SplitChoice choice;
  double now = 0;
  int first_chosen = -1;
  for (int k = 0; k < 400 && first_chosen < 0; ++k) {
    const bool in_parts = choice.next(now, SplitConverter::SPLIT_MAX);
    choice.ran(in_parts);
    if (k > 200 && choice.chosen_split()) first_chosen = k;
    now += k < 200 ? 1.0 : (in_parts ? 0.5 : 2.0);
  }
  // The round of 128 blocks under way at block 200 (from block 112) ends
  // with its trials of parts, blocks 237 to 239.
  EXPECT_EQ(first_chosen, 240);
  // A block that was to be split but had no place to split at counts as
  // whole (here the blocks meant for parts are the cheap ones); the time of a
  // pause (a call that is no block of the loop, here after each whole block)
  // counts for no block.
  SplitChoice unsplittable, paused;
  now = 0;
  for (int k = 0; k < 40; ++k) {
    const bool meant = unsplittable.next(now, SplitConverter::SPLIT_MAX);
    unsplittable.ran(false);
    now += meant ? 0.5 : 1.0;
  }
  EXPECT_FALSE(unsplittable.chosen_split());
  now = 0;
  for (int k = 0; k < 40; ++k) {
    const bool in_parts = paused.next(now, SplitConverter::SPLIT_MAX);
    paused.ran(in_parts);
    now += in_parts ? 0.5 : 1.0;
    if (!in_parts) {
      paused.pause();
      now += 100.0;
    }
  }
  EXPECT_FALSE(paused.chosen_split());
}

TEST_P(ShiftJisWith, CtrlZEndsTheTextInAnyBlock) {
  const std::string text = std::string(5000, 'a') + "\x1A" + std::string(3000, '\xB1');
  expect_same(text, {100, 4999, 5000, 5001}, "ctrl-z");
}

}  // namespace
}  // namespace mojiyose
