// Writes the benchmark corpora, the same bytes on every run (a fixed seed), in
// Shift_JIS with CR LF lines:
//   japanese.txt  Japanese text: kanji, hiragana, full-width katakana, ASCII
//                 digits and punctuation, full-width punctuation
//   hankaku.txt   the same text with its katakana half-width (a voiced one as a
//                 katakana and its voicing mark)
//   csv.txt       ASCII CSV
//   dense.txt     dense text: every character but kanji converts (half-width
//                 katakana, voiced ones among them, and full-width digits,
//                 Latin letters, symbols and yen signs), short lines
//   dense_noline.txt  the same text with no LF at all (its CR LFs left out)
// Usage: make_corpus DIR MEGABYTES
// A few megabytes of distinct lines are made and repeated up to the size.

#include <iconv.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

std::string sjis(const std::string& utf8) {
  iconv_t cd = iconv_open("CP932", "UTF-8");
  std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "cannot encode %s\n", utf8.c_str());
    std::exit(1);
  }
  iconv_close(cd);
  out.resize(out.size() - ol);
  return out;
}

/// The characters of a UTF-8 string, each as its own string.
std::vector<std::string> chars(const std::string& utf8) {
  std::vector<std::string> out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    out.push_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

const std::vector<std::string> KANJI = chars(
    "日本語文字変換東京大阪名古屋札幌福岡会社部課長社員番号住所電話商品価格数量合計売上仕入在庫"
    "発注納品請求支払年月日時分秒区市町村都道府県氏名生備考確認");
const std::vector<std::string> HIRAGANA = chars(
    "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめもやゆよらりるれろわをん"
    "がぎぐげござじずぜぞだでどばびぶべぼぱぴぷぺぽ");
const std::vector<std::string> KATAKANA_WORDS = {
    "データ",       "コンピュータ", "システム",     "ファイル",     "テキスト",
    "プログラム",   "ネットワーク", "サーバー",     "メモリ",       "ディスク",
    "バックアップ", "エクスポート", "パスワード",   "ユーザー",     "ガイドブック",
    "ページ",       "ビジネス",     "プロジェクト", "ソフトウェア", "キーボード"};
/// The full-width characters that become one byte each.
const std::vector<std::string> NARROWING = chars(
    "０１２３４５６７８９ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯＰＱＲＳＴＵＶＷＸＹＺ"
    "ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏｐｑｒｓｔｕｖｗｘｙｚ"
    "－＋＊／　．，！＃＄％＆’（）＝￣｜＜＞？：；＠￥");
const std::vector<std::string> PUNCT = chars("、。「」・（）");

const std::vector<std::string> FULL = chars(
    "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    "ァィゥェォャュョッー");
const std::vector<std::string> HALF =
    chars("ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯｰ");
const std::vector<std::string> VOICED = chars("ガギグゲゴザジズゼゾダヂヅデドバビブベボ");
const std::vector<std::string> VOICED_BASE = chars("ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎ");
const std::vector<std::string> SEMI = chars("パピプペポ");
const std::vector<std::string> SEMI_BASE = chars("ﾊﾋﾌﾍﾎ");

std::string to_half(const std::string& word) {
  std::string out;
  for (const std::string& c : chars(word)) {
    std::string h = c;
    for (size_t k = 0; k < FULL.size(); ++k)
      if (FULL[k] == c) h = HALF[k];
    for (size_t k = 0; k < VOICED.size(); ++k)
      if (VOICED[k] == c) h = VOICED_BASE[k] + "ﾞ";
    for (size_t k = 0; k < SEMI.size(); ++k)
      if (SEMI[k] == c) h = SEMI_BASE[k] + "ﾟ";
    out += h;
  }
  return out;
}

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& v) {
  return v[rng() % v.size()];
}

/// One line of Japanese text, full-width and half-width katakana forms.
void japanese_line(std::mt19937& rng, std::string& full, std::string& half) {
  full.clear();
  half.clear();
  const int parts = 4 + static_cast<int>(rng() % 11);
  for (int k = 0; k < parts; ++k) {
    const unsigned r = rng() % 100;
    std::string f, h;
    if (r < 35) {
      for (unsigned j = 1 + rng() % 4; j > 0; --j) f += pick(rng, KANJI);
      h = f;
    } else if (r < 70) {
      for (unsigned j = 1 + rng() % 5; j > 0; --j) f += pick(rng, HIRAGANA);
      h = f;
    } else if (r < 85) {
      f = pick(rng, KATAKANA_WORDS);
      h = to_half(f);
    } else if (r < 95) {
      f = h = std::to_string(rng() % 100000);
    } else {
      f = h = std::string(1, ",.:-/ "[rng() % 6]);
    }
    if (rng() % 100 < 20) {
      const std::string& p = pick(rng, PUNCT);
      f += p;
      h += p;
    }
    full += f;
    half += h;
  }
}

/// One line of dense text: runs of half-width katakana and of full-width
/// characters that become one byte, with a kanji here and there.
void dense_line(std::mt19937& rng, std::string& line) {
  line.clear();
  const int parts = 4 + static_cast<int>(rng() % 11);
  for (int k = 0; k < parts; ++k) {
    const unsigned r = rng() % 100;
    if (r < 45) {
      line += to_half(pick(rng, KATAKANA_WORDS));
    } else if (r < 90) {
      for (unsigned j = 2 + rng() % 12; j > 0; --j) line += pick(rng, NARROWING);
    } else {
      line += pick(rng, KANJI);
    }
  }
}

void write_repeated(const std::string& path, const std::string& block, size_t size) {
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < size; written += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - written)));
  }
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_corpus DIR MEGABYTES\n");
    return 2;
  }
  const std::string dir = argv[1];
  const size_t size = static_cast<size_t>(std::atof(argv[2]) * 1e6);
  constexpr size_t DISTINCT = 8 << 20;

  std::mt19937 rng(2026);
  std::string full, half, japanese, hankaku;
  while (japanese.size() < DISTINCT) {
    japanese_line(rng, full, half);
    japanese += sjis(full) + "\r\n";
    hankaku += sjis(half) + "\r\n";
  }
  // A generator of its own, so that the other corpora stay as they were.
  std::mt19937 dense_rng(2027);
  std::string dense, dense_noline, line;
  while (dense.size() < DISTINCT) {
    dense_line(dense_rng, line);
    const std::string encoded = sjis(line);
    dense += encoded + "\r\n";
    dense_noline += encoded;
  }
  std::string csv;
  for (unsigned n = 1; csv.size() < DISTINCT; ++n) {
    std::string line = std::to_string(n) + ",item" + std::to_string(10000 + rng() % 90000) + "," +
                       std::to_string(rng() % 10000) + "." + std::to_string(10 + rng() % 90) +
                       ",2026-" + std::to_string(1 + rng() % 12) + "-" +
                       std::to_string(1 + rng() % 28) + ",";
    for (unsigned j = 5 + rng() % 36; j > 0; --j) line += "abcdefghijklmnopqrstuvwxyz "[rng() % 27];
    csv += line + "\r\n";
  }
  write_repeated(dir + "/japanese.txt", japanese, size);
  write_repeated(dir + "/hankaku.txt", hankaku, size);
  write_repeated(dir + "/csv.txt", csv, size);
  write_repeated(dir + "/dense.txt", dense, size);
  write_repeated(dir + "/dense_noline.txt", dense_noline, size);
  return 0;
}
