#include "cli/messages.h"

#include <gtest/gtest.h>

#include "sjis.h"

namespace mojiyose::messages {
namespace {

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
  };
  for (const auto& c : cases) EXPECT_EQ(to_utf8(c.sjis), c.utf8);
  EXPECT_EQ(PROGRESS_MARK, "\xA5");
  EXPECT_EQ(FINISHED.size(), 14u);
}

TEST(Messages, FormatFillsTheNameIn) {
  EXPECT_EQ(to_utf8(format(INPUT_NAME, "MEMO.TXT")), "入力ファイル・・・MEMO.TXT\n");
  EXPECT_EQ(format("no placeholder", "x"), "no placeholder");
  // A name with "%s" in it is put in as it is, once.
  EXPECT_EQ(format("[%s]", "a%sb"), "[a%sb]");
}

}  // namespace
}  // namespace mojiyose::messages
