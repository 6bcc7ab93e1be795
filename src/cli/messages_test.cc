#include "cli/messages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>

#include "cli/message_glyphs.h"
#include "sjis.h"

namespace mojiyose::messages {
namespace {

using testing_sjis::to_hex;
using testing_sjis::to_utf8;

// Every message is written as hex-escaped Shift_JIS; an independent decoder must
// read each as the Japanese text it stands for.
TEST(Messages, DecodeToTheirJapaneseText) {
  struct {
    std::string_view sjis;
    const char* utf8;
  } cases[] = {
      {BANNER, "\n全角半角変換ツール Ver %s by pelaru-z\n"},
      {HELP[0], "\n[このプログラムの目的]\n"},
      {HELP[1], "    テキストファイルのうち、以下のとおり、半角<-->全角　の変換を行う。\n"},
      {HELP[2], "\t1)半角カタカナ\t\t-->\t全角\n"},
      {HELP[3], "\t2)全角数字\t\t-->\t半角\n"},
      {HELP[4], "\t3)全角記号\t\t-->\t半角\n"},
      {HELP[5], "\t4)全角アルファベット\t-->\t半角\n"},
      {HELP[6], "[使用方法]\n"},
      {HELP[7], "\tmojiyose [入力ファイル名]　[出力ファイル名](省略可)   [リターン]\n"},
      {HELP[8], "\t( [出力ファイル名] を省略した場合、[入力ファイル名] が上書きされる。)\n"},
      {WRONG_ARGUMENT_COUNT, "引数の数が違います\n"},
      {UNKNOWN_OPTION, "オプションが違います\n"},
      {INPUT_NOT_OPENED, "入力ファイルがオープンできません\n"},
      {INPUT_NAME, "入力ファイル・・・%s\n"},
      {OUTPUT_NOT_OPENED, "出力ファイルがオープンできません\n"},
      {OUTPUT_NAME, "出力ファイル・・・%s\n"},
      {PROGRESS, " [進行状態]"},
      {PROGRESS_MARK, "･"},
      {FINISHED, "\n終了しました\n"},
      {INPUT_NOT_READ, "\n入力ファイルが読み込めません\n"},
      {OUTPUT_NOT_WRITTEN, "\n出力ファイルに書き込めません\n"},
      {SAME_INPUT_AND_OUTPUT, "入力ファイルと出力ファイルが同じです\n"},
      {INPUT_NOT_REPLACED, "\n入力ファイルを置き換えられません。変換結果は %s にあります\n"},
      {PROGRESS_LEFT, "残り"},
      {OPTIONS_HELP[0], "[オプション]\n"},
      {OPTIONS_HELP[1], "\t--encoding=auto|shift_jis|utf-8\n"},
      {OPTIONS_HELP[2], "\t\t入力ファイルの文字コードを選ぶ\n"},
      {OPTIONS_HELP[3], "\t--convert=LIST\n"},
      {OPTIONS_HELP[4], "\t\t変換する種類: kana digits letters symbols yen (既定) punct vu\n"},
      {OPTIONS_HELP[5], "\t\t+punct で加え、-yen で除く\n"},
      {OPTIONS_HELP[6], "\t--to-full=LIST\t全角にする種類 (既定 kana)\n"},
      {OPTIONS_HELP[7], "\t--to-half=LIST\t半角にする種類 (既定 digits,letters,symbols,yen)\n"},
      {OPTIONS_HELP[8], "\t--keep=CHARS\tこの文字は変換しない\n"},
      {OPTIONS_HELP[9], "\t--check\t\t変換せずに、変わる行を表示する\n"},
      {OPTIONS_HELP[10], "\t--eol=auto|dos|keep\n"},
      {OPTIONS_HELP[11],
       "\t\t改行と Ctrl-Z の扱いを選ぶ (既定: Shift_JIS は dos、UTF-8 は keep)\n"},
      {OPTIONS_HELP[12], "\t--progress=bar|marks|none\n"},
      {OPTIONS_HELP[13], "\t\t進行状態の表示を選ぶ (端末では bar、ほかでは marks)\n"},
      {OPTIONS_HELP[14], "\t-q, --quiet\t失敗のメッセージのほかは表示しない\n"},
      {OPTIONS_HELP[15], "\t--help\t\tこの画面を表示する\n"},
      {OPTIONS_HELP[16], "\t--version\tバージョンを表示する\n"},
      {OPTIONS_HELP[17], "\t--\t\tオプションの終わり\n"},
      {READING_UTF8, "\n文字コード・・・UTF-8"},
      {KERNEL_NOT_USED, "MOJIYOSE_KERNEL は使えません。既定の方法で変換します\n"},
      {REFUSED_UTF16, "\n入力ファイルは UTF-16 のテキストです。変換しません\n"},
      {REFUSED_UTF32, "\n入力ファイルは UTF-32 のテキストです。変換しません\n"},
      {REFUSED_EUC_JP, "\n入力ファイルは EUC-JP のテキストです。変換しません\n"},
      {REFUSED_BINARY, "\n入力ファイルはバイナリデータです。変換しません\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.sjis), c.utf8);
  // The cases are every message of ALL, each once.
  ASSERT_EQ(std::size(cases), ALL.size());
  for (std::size_t k = 0; k < ALL.size(); ++k) {
    EXPECT_EQ(ALL[k].data(), cases[k].sjis.data()) << k;
  }
  EXPECT_EQ(PROGRESS_MARK, "\xA5");
  EXPECT_EQ(FINISHED.size(), 14u);
}

TEST(Messages, EachGlyphIsItsCharacterInBothEncodings) {
  for (const Glyph& g : GLYPHS) {
    std::string sjis;
    if (g.sjis > 0xFF) sjis.push_back(static_cast<char>(g.sjis >> 8));
    sjis.push_back(static_cast<char>(g.sjis & 0xFF));
    EXPECT_EQ(to_hex(testing_sjis::to_utf8(sjis)), to_hex(g.utf8)) << to_hex(sjis);
    EXPECT_EQ(to_hex(testing_sjis::to_sjis(g.utf8)), to_hex(sjis)) << g.utf8;
  }
}

// The UTF-8 form of every message is iconv's decoding of its Shift_JIS form,
// and the table holds exactly the characters the messages use.
TEST(Messages, TheUtf8FormIsTheSameText) {
  std::set<uint16_t> used;
  for (std::string_view message : ALL) {
    EXPECT_EQ(to_hex(messages::to_utf8(message)), to_hex(testing_sjis::to_utf8(message)))
        << to_hex(message);
    // Each character of iconv's decoding, encoded again on its own.
    const std::string utf8 = testing_sjis::to_utf8(message);
    for (std::size_t i = 0; i < utf8.size();) {
      const auto lead = static_cast<unsigned char>(utf8[i]);
      const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      if (length > 1) {
        const std::string sjis = testing_sjis::to_sjis(utf8.substr(i, length));
        ASSERT_FALSE(sjis.empty());
        uint16_t code = 0;
        for (unsigned char b : sjis) code = static_cast<uint16_t>(code << 8 | b);
        used.insert(code);
      }
      i += length;
    }
  }
  std::set<uint16_t> table;
  for (const Glyph& g : GLYPHS) table.insert(g.sjis);
  EXPECT_EQ(used, table);
  EXPECT_EQ(table.size(), std::size(GLYPHS));
  // A character not in the table is shown as U+FFFD, never as a Shift_JIS byte.
  EXPECT_EQ(to_hex(messages::to_utf8("a\x88\x9F"
                                     "b")),
            "61 EF BF BD 62");
}

// Quiet lets these through and nothing else: every message that ends a run
// with status 1.
TEST(Messages, TheFailuresAreTheMessagesOfStatusOne) {
  for (std::string_view m :
       {WRONG_ARGUMENT_COUNT, UNKNOWN_OPTION, INPUT_NOT_OPENED, OUTPUT_NOT_OPENED, INPUT_NOT_READ,
        OUTPUT_NOT_WRITTEN, SAME_INPUT_AND_OUTPUT, INPUT_NOT_REPLACED}) {
    EXPECT_TRUE(is_failure(m)) << to_utf8(m);
  }
  for (std::string_view m : {BANNER, INPUT_NAME, OUTPUT_NAME, PROGRESS, PROGRESS_MARK, FINISHED,
                             HELP[0], OPTIONS_HELP[0]}) {
    EXPECT_FALSE(is_failure(m)) << to_utf8(m);
  }
}

TEST(Messages, FormatFillsTheNameIn) {
  EXPECT_EQ(to_utf8(format(INPUT_NAME, "MEMO.TXT")), "入力ファイル・・・MEMO.TXT\n");
  EXPECT_EQ(format("no placeholder", "x"), "no placeholder");
  // A name with "%s" in it is put in as it is, once.
  EXPECT_EQ(format("[%s]", "a%sb"), "[a%sb]");
}

}  // namespace
}  // namespace mojiyose::messages
