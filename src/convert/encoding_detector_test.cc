// The detection of a text's reading (doc/design.md, "detection"): one table of
// texts, each with what it is found to be, through the library in blocks cut
// anywhere (the converter and the finder, on one thread and in parts) and in
// the reference's plain model of the rule; the same on random texts, with CRs
// put anywhere, bytes damaged at random rates and cuts anywhere.

#include "convert/encoding_detector.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "library_blocks.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace mojiyose {
namespace {

using reference::Kind;
using reference::Mode;
using testing_sjis::from_utf8;
using testing_sjis::to_hex;
using testing_sjis::to_sjis;

constexpr std::size_t W = reference::DETECTION_WINDOW;

mojiyose::TextMode library_mode(Mode m) {
  return m == Mode::Keep  ? mojiyose::TextMode::keep
         : m == Mode::Dos ? mojiyose::TextMode::dos
                          : mojiyose::TextMode::automatic;
}

mojiyose::Status status_of(Kind k) {
  switch (k) {
    case Kind::Utf16:
      return mojiyose::Status::error_utf16;
    case Kind::Utf32:
      return mojiyose::Status::error_utf32;
    case Kind::EucJp:
      return mojiyose::Status::error_euc_jp;
    case Kind::Binary:
      return mojiyose::Status::error_binary;
    default:
      return mojiyose::Status::ok;
  }
}

mojiyose::TextEncoding encoding_of(Kind k) {
  return k == Kind::Utf8       ? mojiyose::TextEncoding::utf8
         : k == Kind::ShiftJis ? mojiyose::TextEncoding::shift_jis
                               : mojiyose::TextEncoding::automatic;
}

/// `text` in `mode`, through the library's converter and finder in blocks cut
/// at `cuts`, on one thread and with parts: refused as the reference refuses
/// it, or converted to the reference's bytes; the reading chosen is `kind`'s
/// (the finder's too).
void expect_detected(const std::string& text, Kind kind, Mode mode,
                     const std::vector<std::size_t>& cuts, const std::string& what) {
  const reference::DetectedConversion want =
      reference::convert_detected(text, reference::Options{}, mode);
  for (const unsigned threads : {0u, 3u}) {
    const std::string where = what + ", " + std::to_string(threads) + " threads";
    mojiyose::Converter converter(
        mojiyose::Options().threads(threads).text_mode(library_mode(mode)));
    reference::Converted got;
    mojiyose::Status refused = mojiyose::Status::ok;
    ASSERT_TRUE(testing_library::convert_in_blocks(converter, text, cuts, got, &refused)) << where;
    EXPECT_EQ(static_cast<int>(refused), static_cast<int>(status_of(kind))) << where;
    if (refused == mojiyose::Status::ok) {
      EXPECT_EQ(converter.encoding_chosen(), encoding_of(kind)) << where;
      EXPECT_EQ(got.pieces, want.converted.pieces) << where;
      EXPECT_TRUE(got.bytes == want.converted.bytes)
          << where << "\n  got  " << to_hex(got.bytes.substr(0, 60)) << "\n  want "
          << to_hex(want.converted.bytes.substr(0, 60));
    }
    // The finder decides as the converter does.
    mojiyose::Finder finder(mojiyose::Options().threads(threads).text_mode(library_mode(mode)));
    std::size_t start = 0;
    mojiyose::Status found = mojiyose::Status::ok;
    std::vector<std::size_t> ends = cuts;
    ends.push_back(text.size());
    for (const std::size_t end : ends) {
      if (end < start || end > text.size()) continue;
      found = finder.find(std::string_view(text).substr(start, end - start), end == text.size());
      start = end;
      if (found != mojiyose::Status::ok) break;
    }
    EXPECT_EQ(static_cast<int>(found), static_cast<int>(status_of(kind))) << where << " (finder)";
    if (found == mojiyose::Status::ok) {
      EXPECT_EQ(finder.encoding(), encoding_of(kind)) << where << " (finder)";
    }
  }
}

struct Row {
  std::string text;
  Kind kind;
  const char* what;
  Mode mode = Mode::Auto;
  /// Where given, what the text converts to.
  std::string converted = {};
  bool check_converted = false;
};

Row row(std::string text, Kind kind, const char* what, Mode mode = Mode::Auto) {
  return {std::move(text), kind, what, mode};
}
Row converts(std::string text, Kind kind, const char* what, std::string converted,
             Mode mode = Mode::Auto) {
  return {std::move(text), kind, what, mode, std::move(converted), true};
}

/// The first 4 KiB of a PNG image: its signature (with its CR LF, Ctrl-Z and
/// LF), its header chunk, and compressed data, which reads as random bytes.
std::string png_start() {
  std::string png("\x89PNG\r\n\x1A\n", 8);
  png += std::string("\0\0\0\x0DIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0\x5C\x72\xA8\x66", 25);
  png += std::string("\0\0\x0F\xC3IDAT", 8);
  std::mt19937 rng(7);
  while (png.size() < 4096) png += static_cast<char>(rng() % 256);
  return png;
}

/// A few fixed-width records of Shift_JIS text padded with NULs, as
/// mainframe and point-of-sale exports hold them; with `converted`, each
/// record's text as it converts, followed by the same NULs.
std::string nul_padded_records(bool converted) {
  static const char* const RECORDS[][2] = {{"ｶﾞｲﾄﾞ ﾌﾞｯｸ 001", "ガイド ブック 001"},
                                           {"ﾃﾞｰﾀ 番号 002", "デｰタ 番号 002"},
                                           {"品名 ＡＢ 003", "品名 AB 003"},
                                           {"ﾊﾟｿｺﾝ 004", "パソコン 004"}};
  std::string records;
  for (const auto& r : RECORDS) {
    const std::string text = to_sjis(r[0]);
    records += to_sjis(r[converted ? 1 : 0]) + std::string(40 - text.size(), '\0');
  }
  return records;
}

/// Long UTF-8 text: the sample's lines over and over, past `size` bytes.
std::string utf8_text(std::size_t size, const char* eol = "\r\n") {
  const char* lines[] = {"mojiyose サンプル", "ﾃﾞｰﾀ番号：１２３４５", "品名，ｶﾞｲﾄﾞﾌﾞｯｸ　ＶＯＬ．３",
                         "価格：￥１，５００（税込）", "ﾊﾟｿｺﾝ用 ＣＳＶ ｴｸｽﾎﾟｰﾄ"};
  std::string t;
  for (std::size_t k = 0; t.size() < size; ++k) t += std::string(lines[k % 5]) + eol;
  return t;
}

std::vector<Row> rows() {
  const std::string ascii(3000, 'a');
  const std::string sjis = to_sjis("ﾃﾞｰﾀ番号：１２３４５\r\n");
  const std::string utf8 = "ﾃﾞｰﾀ番号：１２３４５\r\n";
  // A UTF-8 export of 200 KB with one stray byte near its start.
  std::string stray = utf8_text(200000);
  stray[957] = '\xFF';
  // The window's end in the text as read: "é", then ASCII lines with CR LF
  // ends, a stray 0xFF as the window's last byte as read or the first after
  // it. The CRs are not counted where they are dropped.
  auto window_edge = [](std::size_t at) {
    std::string read = "\xC3\xA9";
    while (read.size() < W + 200) read += read.size() % 50 == 49 ? '\n' : 'x';
    read[at] = '\xFF';
    std::string raw;
    for (char c : read) raw += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return raw;
  };
  const std::string text_16 = "カタカナ テスト\r\nABC 123\r\n";
  return {
      // The short cases the command has always had.
      row(ascii, Kind::None, "ASCII only"),
      row(ascii + utf8, Kind::Utf8, "UTF-8 after ASCII"),
      row(ascii + sjis, Kind::ShiftJis, "Shift_JIS after ASCII"),
      converts(to_sjis("ﾃｽ"), Kind::Utf8, "Shift_JIS that is well-formed UTF-8 by chance",
               to_sjis("ﾃｽ")),
      converts(to_sjis("ﾃｽﾄ\r\n"), Kind::ShiftJis, "and one that is not", to_sjis("テスト\r\n")),
      // The limits of well-formed UTF-8, each just past its edge.
      converts(to_sjis("ﾁｶ"), Kind::ShiftJis, "C1: overlong", "\x83\x60\x83\x4A"),
      row("\xC1\xBF", Kind::ShiftJis, "C1 BF: overlong"),
      row("\xE0\x9F\xBF", Kind::ShiftJis, "E0 9F BF: overlong"),
      converts("\xE0\x9F\xB6", Kind::ShiftJis, "燹ｶ: E0 9F is overlong", "\xE0\x9F\x83\x4A"),
      row("\xF0\x8F\xBF\xBF", Kind::ShiftJis, "F0 8F: overlong"),
      row("\xED\xA0\x80", Kind::ShiftJis, "a surrogate"),
      row("\xF4\x90\x80\x80", Kind::ShiftJis, "past U+10FFFF"),
      row("\xF5\x80\x80\x80", Kind::ShiftJis, "F5: past U+10FFFF"),
      converts("\xF5\xB6\xB6\xB6", Kind::ShiftJis, "F5 B6 B6 B6", "\xF5\xB6\x83\x4A\x83\x4A"),
      row(ascii + "😀", Kind::Utf8, "four bytes"),
      // Byte-order marks.
      row("\xEF\xBB\xBF" + ascii, Kind::Utf8, "UTF-8's mark"),
      row("\xEF\xBB\xBF" + sjis, Kind::Utf8, "UTF-8's mark decides at once"),
      row("\xEF\r\xBB\r\xBF" + sjis, Kind::Utf8, "UTF-8's mark with CRs in it"),
      row("\xEF\r\xBB\xBF" + sjis, Kind::ShiftJis, "UTF-8's mark with a CR in it, kept",
          Mode::Keep),
      row("a\xEF\xBB\xBF" + sjis, Kind::ShiftJis, "UTF-8's mark not at the start"),
      converts("\xEF\xBB\x41" + to_sjis("ｶﾞ"), Kind::ShiftJis, "two bytes of UTF-8's mark",
               "\xEF\xBB\x41\x83\x4B"),
      row("\xFF\xFE" + from_utf8(text_16, "UTF-16LE"), Kind::Utf16, "UTF-16 LE with its mark"),
      row("\xFE\xFF" + from_utf8(text_16, "UTF-16BE"), Kind::Utf16, "UTF-16 BE with its mark"),
      row(from_utf8(text_16, "UTF-16LE"), Kind::Utf16, "UTF-16 LE"),
      row(from_utf8(text_16, "UTF-16BE"), Kind::Utf16, "UTF-16 BE"),
      row(std::string("\xFF\xFE\0\0", 4) + from_utf8(text_16, "UTF-32LE"), Kind::Utf32,
          "UTF-32 LE with its mark"),
      row(std::string("\0\0\xFE\xFF", 4) + from_utf8(text_16, "UTF-32BE"), Kind::Utf32,
          "UTF-32 BE with its mark"),
      row(from_utf8(text_16, "UTF-32LE"), Kind::Utf32, "UTF-32 LE"),
      row(from_utf8(text_16, "UTF-32BE"), Kind::Utf32, "UTF-32 BE"),
      row("\xFF\xFE", Kind::Utf16, "UTF-16's mark alone"),
      // A character cut by the end of the text, by a Ctrl-Z, a CR in one.
      row("é" + std::string("ﾃﾞｰﾀ") + "\xEF", Kind::Utf8, "a character cut by the text's end"),
      row("é" + std::string("ﾃﾞｰﾀ") + "\xEF\xBD", Kind::Utf8, "two bytes of three at the end"),
      row("é" + std::string("ﾃﾞｰﾀ") + "\xEF\x1A", Kind::Utf8, "a character cut by a Ctrl-Z"),
      row("é" + std::string("ﾃﾞｰﾀ") + "\xEF\x1A" + sjis, Kind::Utf8,
          "a Ctrl-Z ends DOS text: nothing after it counts", Mode::Dos),
      converts("\xEF\xBD\r\xB6\xEF\xBE\x9E", Kind::Utf8, "a CR in a character: kept",
               "\xEF\xBD\r\xB6\xEF\xBE\x9E"),
      converts("\xEF\xBD\r\xB6\xEF\xBE\x9E", Kind::Utf8, "a CR in a character: dropped",
               "\xE3\x82\xAC", Mode::Dos),
      // The stray byte of a long export, and the window's end as read.
      row(stray, Kind::Utf8, "one stray byte in 200 KB of UTF-8"),
      row(window_edge(W - 1), Kind::ShiftJis, "malformed: the window's last byte as read"),
      row(window_edge(W), Kind::Utf8, "malformed: the first byte after the window as read"),
      row(window_edge(W - 1), Kind::Utf8, "the window counts the CRs it keeps", Mode::Keep),
      // Line ends: UTF-8 keeps them; Shift_JIS is DOS text.
      converts("ｶ\nｷ\r\nｸ\x1A\n", Kind::Utf8, "UTF-8 keeps LF, CR LF and Ctrl-Z",
               "カ\nキ\r\nク\x1A\n"),
      converts(to_sjis("ｶ\nｷ\r\nｸ\x1A\n"), Kind::ShiftJis, "Shift_JIS is DOS text",
               to_sjis("カ\r\nキ\r\nク")),
      converts("ab\x1A" + std::string("ｶﾞ\n"), Kind::Utf8, "UTF-8 after a Ctrl-Z",
               "ab\x1A" + std::string("ガ\n")),
      row("ab\x1A" + std::string("ｶﾞ\n"), Kind::None, "a Ctrl-Z ends DOS text", Mode::Dos),
      // EUC-JP.
      row(from_utf8("東京,名詞,固有名詞,地域,一般,*,*,トウキョウ\n", "EUC-JP"), Kind::EucJp,
          "EUC-JP"),
      row(from_utf8("ｶﾞｲﾄﾞ ﾃﾞｰﾀ\n", "EUC-JP"), Kind::EucJp, "EUC-JP of half-width katakana"),
      converts(to_sjis("ｶﾀｶﾅ ｿﾌﾄ ﾃﾞｰﾀ\r\n"), Kind::ShiftJis,
               "Shift_JIS half-width katakana, which pairs like EUC-JP",
               to_sjis("カタカナ ソフト デｰタ\r\n")),
      // Binary data, and what is text among it.
      row(png_start(), Kind::Binary, "a PNG's first 4 KiB"),
      row("\x1F\x8B\x08\x00" + std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8) + sjis,
          Kind::Binary, "gzip"),
      converts(nul_padded_records(false), Kind::ShiftJis, "NUL-padded Shift_JIS records",
               nul_padded_records(true)),
      converts(to_sjis("ｶﾀｶﾅ") + std::string("\0abc\0", 5) + to_sjis("ﾃﾞｰﾀ\r\n"), Kind::ShiftJis,
               "a few NULs among Shift_JIS text",
               to_sjis("カタカナ") + std::string("\0abc\0", 5) + to_sjis("デｰタ\r\n")),
      converts(to_sjis("ｶﾀｶﾅ\r\n") + "\x82", Kind::ShiftJis, "a lone lead byte at the end",
               to_sjis("カタカナ\r\n") + "\x82"),
      converts(to_sjis("番号 ｶ") + "\xFD\xFE" + to_sjis("ｷ\r\n"), Kind::ShiftJis,
               "bytes that are in no character",
               to_sjis("番号 カ") + "\xFD\xFE" + to_sjis("キ\r\n")),
  };
}

TEST(Detection, TheTableOfTexts) {
  ASSERT_EQ(W, EncodingDetector::WINDOW);
  ASSERT_EQ(reference::DETECTION_HELD_MAX, EncodingDetector::HELD_MAX);
  for (const Row& r : rows()) {
    const std::string what = std::string(r.what) + " (" + reference::kind_name(r.kind) + ")";
    ASSERT_EQ(reference::detect(r.text, r.mode).kind, r.kind) << "the reference: " << what;
    if (r.check_converted) {
      mojiyose::Converter converter(mojiyose::Options().text_mode(library_mode(r.mode)));
      std::string out;
      ASSERT_EQ(converter.convert_append(r.text, out, true), mojiyose::Status::ok) << what;
      EXPECT_EQ(to_hex(out), to_hex(r.converted)) << what;
    }
    expect_detected(r.text, r.kind, r.mode, {}, what);
    expect_detected(r.text, r.kind, r.mode, {1, 2, 3, 4, 5, 100, 3001, W / 2, W, W + 1, W + 2},
                    what + ", in blocks");
    std::vector<std::size_t> small;
    for (std::size_t at = 7; at < r.text.size(); at += 4093) small.push_back(at);
    expect_detected(r.text, r.kind, r.mode, small, what + ", in small blocks");
    if (r.text.size() < 64) {
      for (std::size_t at = 1; at < r.text.size(); ++at) {
        expect_detected(r.text, r.kind, r.mode, {at}, what + ", cut at " + std::to_string(at));
      }
    }
  }
}

/// Random text of the kinds the rule weighs: Shift_JIS or UTF-8 characters
/// (or EUC-JP and UTF-16 now and then), ASCII, line ends, NULs, Ctrl-Z; CRs
/// put anywhere; bytes damaged at a random rate.
std::string random_text(std::mt19937_64& rng) {
  static const char* const UTF8[] = {"ｶ", "ﾞ", "ﾟ", "ア", "漢", "Ａ", "１", "￥", "é", "😀", "あ"};
  static const char* const SJIS[] = {"\xB6",     "\xDE",     "\xDF",     "\x83\x41",
                                     "\x8A\xBF", "\x82\x60", "\x82\x4F", "\x81\x8F",
                                     "\xE0\x40", "\xA1",     "\xED\x40"};
  static const char* const ASCII[] = {
      "a", " ", "1", ",", "\n", "\r\n", "\t", "\x1A", "\x01", std::string_view("\0", 1).data()};
  static const std::string EUC[] = {from_utf8("ん", "EUC-JP"), from_utf8("東京", "EUC-JP"),
                                    from_utf8("ｶ", "EUC-JP"), from_utf8("カ", "EUC-JP")};
  static const std::string UTF16 = from_utf8("カ\n", "UTF-16LE");
  const int kind = static_cast<int>(rng() % 6);
  const std::size_t size = rng() % 7 == 0 ? W + rng() % W : rng() % 3000;
  const unsigned ascii_share = rng() % 10 == 0 ? 100 : static_cast<unsigned>(rng() % 90);
  std::string t;
  while (t.size() < size) {
    if (rng() % 100 < ascii_share) {
      const std::size_t a = rng() % 10;
      if (a == 9) {
        t.push_back('\0');
      } else if ((a == 7 || a == 8) && rng() % 16 != 0) {
        continue;  // Ctrl-Z and controls now and then
      } else {
        t += ASCII[a];
      }
    } else if (kind <= 1) {
      t += UTF8[rng() % 11];
    } else if (kind <= 3) {
      t += SJIS[rng() % 11];
    } else if (kind == 4) {
      t += EUC[rng() % 4];
    } else {
      t += UTF16;
    }
  }
  // Damage and CRs.
  const unsigned damage = rng() % 3 == 0 ? 0 : static_cast<unsigned>(1 + rng() % 2000);
  if (damage > 0) {
    for (std::size_t k = 0; k < t.size(); ++k) {
      if (rng() % damage == 0) t[k] = static_cast<char>(rng() % 256);
    }
  }
  if (rng() % 2 == 0) {
    std::string with_crs;
    const unsigned rate = static_cast<unsigned>(2 + rng() % 200);
    for (char c : t) {
      if (rng() % rate == 0) with_crs += '\r';
      with_crs += c;
    }
    t = with_crs;
  }
  if (rng() % 4 == 0 && !t.empty()) t.resize(rng() % t.size());
  return t;
}

TEST(Detection, RandomTextsAsTheReferenceDecides) {
  std::mt19937_64 rng(31);
  int kinds[7] = {};
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_text(rng);
    const Mode mode = static_cast<Mode>(rng() % 3);
    const Kind kind = reference::detect(text, mode).kind;
    ++kinds[static_cast<int>(kind)];
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 9; at < text.size(); at += 1 + rng() % (text.size() / 4 + 1)) {
      cuts.push_back(at);
    }
    expect_detected(text, kind, mode, cuts, "round " + std::to_string(round));
    if (HasFailure()) return;
  }
  // The random texts reach every outcome but UTF-32.
  for (const Kind k :
       {Kind::None, Kind::ShiftJis, Kind::Utf8, Kind::Utf16, Kind::EucJp, Kind::Binary}) {
    EXPECT_GT(kinds[static_cast<int>(k)], 0) << reference::kind_name(k);
  }
}

}  // namespace
}  // namespace mojiyose
