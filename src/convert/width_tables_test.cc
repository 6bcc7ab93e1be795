/*
 * Checks the width tables against readable text, decoding and encoding each listed one, then
 * compares the entries of three source tables pairwise for repeats.
 */
#include "convert/width_tables.h"

#include <gtest/gtest.h>

#include "sjis.h"

namespace mojiyose {
namespace {

using testing_sjis::to_sjis;
using testing_sjis::to_utf8;

// The tables are written as hex bytes; an independent encoder must read them as
// the characters they stand for.
TEST(WidthTables, DecodeToTheCharactersTheyName) {
  struct Table {
    std::string_view bytes;
    const char* text;
  } tables[] = {
      {fullwidth_symbols, "－＋＊／　．，！＃＄％＆’（）＝￣｜＜＞？：；＠"},
      {halfwidth_symbols, "-+*/ .,!#$%&'()=~|<>?:;@"},
      {halfwidth_voiced_kana, "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
      {fullwidth_voiced_kana, "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ"},
      {halfwidth_kana, "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯ"},
      {fullwidth_kana,
       "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲ"
       "ンァ"
       "ィゥェォャュョッ"},
  };
  for (const Table& t : tables) {
    EXPECT_EQ(to_utf8(t.bytes), t.text);
    // The way back pins the bytes themselves: a second code for the same character would pass the
    // decoding alone.
    EXPECT_EQ(std::string(t.bytes), to_sjis(t.text)) << t.text;
  }
}

TEST(WidthTables, NoEntryTwice) {
  // Steps by whole entries, so B6 DE and B7 DE may share their mark byte; `width` must divide the
  // table's size.
  auto distinct = [](std::string_view table, std::size_t width) {
    for (std::size_t i = 0; i < table.size(); i += width) {
      for (std::size_t j = i + width; j < table.size(); j += width) {
        if (table.substr(i, width) == table.substr(j, width)) return false;
      }
    }
    return true;
  };
  // Entries pair by position, so a repeated source entry could give one input two results.
  EXPECT_TRUE(distinct(fullwidth_symbols, 2));
  EXPECT_TRUE(distinct(halfwidth_voiced_kana, 2));
  EXPECT_TRUE(distinct(halfwidth_kana, 1));
}

}  // namespace
}  // namespace mojiyose
