// nkf as an oracle: on the characters both tools convert alike, mojiyose must
// give exactly what `nkf -S -s -Z1 -X` gives.
//
// Left out of the alphabet, because the two tools differ there by design:
// - the half-width ｡｢｣､･ and ｰ: nkf makes them full-width, mojiyose keeps them;
// - a ﾞ or ﾟ that forms no voiced pair: nkf makes it a full-width mark;
// - ｳﾞ: nkf makes it ヴ, which the width tables do not hold;
// - ￣ and ￥: nkf keeps them full-width, mojiyose makes them ~ and \.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <random>

#include "e2e_support.h"

namespace {

using namespace e2e;

bool have_nkf() {
  return std::system("command -v nkf >/dev/null 2>&1") == 0;
}

std::vector<std::string> characters(const std::string& utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

TEST(NkfOracle, SharedAlphabetConvertsAlike) {
  REQUIRE_CAPABILITY(have_nkf(), "nkf");
  const std::vector<std::vector<std::string>> groups = {
      characters("漢字変換東京日本語会社番号髙﨑"),      // kanji (with a second byte like ASCII)
      characters("あいうえおがぎぐぱぴぷゃゅょっ"),      // hiragana
      characters("アイウエオガギグパピプャュョッヴー"),  // full-width katakana
      characters("abcXYZ0189 ,.-/;:!?#$%&()*+<=>@[]^_{|}\\~'\""),   // ASCII
      characters("０１２３４５６７８９ＡＢＣＸＹＺａｂｃｘｙｚ"),   // full-width digits, letters
      characters("－＋＊／　．，！＃＄％＆’（）＝｜＜＞？：；＠"),  // the shared symbols
      characters("ｱｲｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯ"),  // half-width
      characters("ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"),
  };
  // The voiced pairs are single "characters" of the alphabet: pairs of code points.
  std::vector<std::string> voiced;
  for (std::size_t k = 0; k + 1 < groups[7].size(); k += 2)
    voiced.push_back(groups[7][k] + groups[7][k + 1]);

  std::mt19937 rng(932);
  TempDir dir;
  for (int round = 0; round < 20; ++round) {
    std::string text;
    const int lines = 50 + static_cast<int>(rng() % 200);
    for (int l = 0; l < lines; ++l) {
      const int length = static_cast<int>(rng() % 120);
      for (int c = 0; c < length; ++c) {
        const std::size_t g = rng() % (groups.size() + 1);
        if (g == groups.size() || g == 7) {
          text += voiced[rng() % voiced.size()];
        } else {
          text += groups[g][rng() % groups[g].size()];
        }
      }
      text += "\r\n";
    }
    const std::string input = to_sjis(text);
    write_file(dir / "in.txt", input);
    const std::string command =
        "nkf -S -s -Z1 -X < '" + (dir / "in.txt") + "' > '" + (dir / "nkf.txt") + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const tool::Result r = tool::run({"in.txt", "out.txt"}, {dir.path()});
    ASSERT_EQ(r.exit_code, 0);
    const std::string ours = read_file(dir / "out.txt");
    const std::string theirs = read_file(dir / "nkf.txt");
    if (ours != theirs) {
      std::size_t at = 0;
      while (at < ours.size() && at < theirs.size() && ours[at] == theirs[at]) ++at;
      const std::size_t from = at < 12 ? 0 : at - 12;
      FAIL() << "round " << round << ": differs at byte " << at << "\n  mojiyose "
             << to_hex(ours.substr(from, 30)) << "\n  nkf      " << to_hex(theirs.substr(from, 30));
    }
  }
}

}  // namespace
