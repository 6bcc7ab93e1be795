// The classes of conversion and the kept characters: a table of cases per
// class in both encodings, the class lists as the command line gives them,
// the keep lists in either encoding, agreement with the reference on random
// text and on dense text with random choices through every kernel (chosen by
// name, through the library), each class taken away from the default on
// generated text, and the check mode's reading of a text, through every
// kernel's scan and in parts on threads. Kept on the internals, which the
// library does not reach: the default's rules being the compile-time
// lookups, the class lists of the command line, SplitConverter's parts of
// small blocks under the run's rules and their take-over, and ChangeFinder.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "class_names.h"
#include "class_rows.h"
#include "cli/arguments.h"
#include "convert/change_finder.h"
#include "convert/conversion_rules.h"
#include "convert/kernel.h"
#include "convert/line_converter.h"
#include "convert/split_converter.h"
#include "convert/utf8_line_converter.h"
#include "in_blocks.h"
#include "library_blocks.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace mojiyose {
namespace {

using testing_classes::class_names;
using testing_classes::convert_in_parts;
using testing_classes::expect_row;
using testing_sjis::crlf;
using testing_sjis::sjis_of;
using testing_sjis::to_hex;
using testing_sjis::to_sjis;

ClassSet classes_of(const std::string& list) {
  ClassSet classes = DEFAULT_CLASSES;
  if (!list.empty()) {
    EXPECT_TRUE(parse_classes(list.c_str(), classes)) << list;
  }
  return classes;
}

/// The text converted as a caller of the library has it converted: the
/// classes and the keep list (`keep`, in UTF-8 where `keep_utf8`, else in
/// Shift_JIS) as options, the kernel named (null: the best), the text in
/// blocks cut at `cuts`, each call with room for all of its output.
std::string convert_by_library(const std::string& text, Encoding encoding, ClassSet classes,
                               const std::string& keep, bool keep_utf8,
                               const std::vector<std::size_t>& cuts = {},
                               const char* kernel = nullptr, ClassSet reversed = 0) {
  mojiyose::Converter converter(
      mojiyose::Options()
          .encoding(encoding == Encoding::Utf8 ? mojiyose::TextEncoding::utf8
                                               : mojiyose::TextEncoding::shift_jis)
          .classes(classes)
          .reversed(reversed)
          .keep(keep, keep_utf8 ? mojiyose::TextEncoding::utf8 : mojiyose::TextEncoding::shift_jis)
          .kernel(kernel)
          .dos_text(true));
  EXPECT_EQ(converter.status(), mojiyose::Status::ok) << (kernel == nullptr ? "" : kernel);
  reference::Converted got;
  EXPECT_TRUE(testing_library::convert_in_blocks(converter, text, cuts, got));
  return got.bytes;
}

struct ClassCase {
  const char* input;
  const char* convert;  ///< a --convert= value; "" for the default
  const char* keep;     ///< a --keep= value
  const char* expected;
};

// In UTF-8; each row is run in both encodings (in Shift_JIS through iconv, the
// yen sign ¥ as 0x5C), with the keep list given in either.
const ClassCase CLASS_CASES[] = {
    // kana
    {"ｶﾞｷｸﾟﾎﾟｦ", "", "", "ガキクﾟポヲ"},
    {"ｶﾞｷｸﾟﾎﾟｦ", "-kana", "", "ｶﾞｷｸﾟﾎﾟｦ"},
    {"ｶﾞｷ１", "kana", "", "ガキ１"},
    {"ｶﾞｷﾞｸ", "", "ｷ", "ガｷﾞク"},
    {"ｶﾞﾊﾟﾊﾞ", "", "ﾞ", "カﾞパハﾞ" /* the kept mark joins nothing; ﾟ still does */},
    {"ｶﾞﾊﾟ", "", "ﾟ", "ガハﾟ"},
    // digits
    {"０１２３４５６７８９", "", "", "0123456789"},
    {"０１２３", "-digits", "", "０１２３"},
    {"１２３ー４５６７", "digits", "", "123ー4567"},
    {"１２３", "", "２", "1２3"},
    // letters
    {"ＡＺａｚＭｍ", "", "", "AZazMm"},
    {"ＡＺａｚ", "-letters", "", "ＡＺａｚ"},
    {"Ａａ１", "letters", "", "Aa１"},
    {"ＡＢａｂ", "", "Ｂａ", "AＢａb"},
    // symbols: the 24, the ideographic space among them
    {"－＋＊／　．，！＃＄％＆’（）＝￣｜＜＞？：；＠", "", "", "-+*/ .,!#$%&'()=~|<>?:;@"},
    {"－＋　（）", "-symbols", "", "－＋　（）"},
    {"（１）　Ａ", "symbols", "", "(１) Ａ"},
    {"＜ａ＞＂", "", "＜", "＜a>＂"},
    {"＼　", "", "　", "＼　"},
    // yen
    {"￥１００", "", "", "¥100"},
    {"￥１００", "-yen", "", "￥100"},
    {"￥Ａ", "yen", "", "¥Ａ"},
    {"￥￥", "", "￥", "￥￥"},
    // punct: off by default
    {"｡｢ｱ｣､･ｰ", "", "", "｡｢ア｣､･ｰ"},
    {"｡｢ｱ｣､･ｰ", "+punct", "", "。「ア」、・ー"},
    {"ﾀﾜｰ｡", "punct", "", "ﾀﾜー。"},
    {"｢ｰ｣", "+punct", "ｰ", "「ｰ」"},
    // vu: off by default, ｳﾞ as ウﾞ by the kana class alone
    {"ｳﾞｳ", "", "", "ウﾞウ"},
    {"ｳﾞｳ", "+vu", "", "ヴウ"},
    {"ｳﾞｳｶﾞ", "vu", "", "ヴｳｶﾞ"},
    {"ｳﾞｳ", "+vu", "ｳ", "ｳﾞｳ"},
    {"ｳﾞ", "+vu", "ﾞ", "ウﾞ"},
    // lists: starting from nothing, added to, taken from, in turn
    {"ｶ１Ａ－￥｡ｳﾞ", "kana,digits", "", "カ1Ａ－￥｡ウﾞ"},
    {"ｶ１Ａ－￥｡ｳﾞ", "-yen,+punct", "", "カ1A-￥。ウﾞ"},
    {"ｶ１Ａ－￥｡ｳﾞ", "+punct,+vu", "", "カ1A-¥。ヴ"},
    {"ｶ１Ａ－￥｡ｳﾞ", "yen,-yen", "", "ｶ１Ａ－￥｡ｳﾞ"},
    {"ｶ１Ａ－￥｡ｳﾞ", "-kana,-digits,-letters,-symbols", "", "ｶ１Ａ－¥｡ｳﾞ"},
    // keep: characters no class converts change nothing
    {"ｶ１漢a", "", "漢a", "カ1漢a"},
    {"ｶ\nｷ\n", "", "", "カ\nキ\n"},
};

TEST(ConversionClasses, TheTableOfCasesInBothEncodings) {
  for (const ClassCase& c : CLASS_CASES) {
    const ClassSet classes = classes_of(c.convert);
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::Utf8}) {
      const bool utf8 = encoding == Encoding::Utf8;
      const std::string input = utf8 ? c.input : sjis_of(c.input);
      const std::string expected = crlf(utf8 ? c.expected : sjis_of(c.expected));
      for (const bool keep_in_utf8 : {false, true}) {
        std::vector<KeptCode> kept;
        const std::string keep = keep_in_utf8 ? std::string(c.keep) : sjis_of(c.keep);
        ASSERT_TRUE(parse_kept(keep, keep_in_utf8, kept)) << c.keep;
        const ConversionRules rules = make_rules(classes, kept);
        const std::string where = std::string(c.input) + " --convert=" + c.convert +
                                  " --keep=" + c.keep + (utf8 ? " (UTF-8)" : " (Shift_JIS)") +
                                  (keep_in_utf8 ? ", keep in UTF-8" : ", keep in Shift_JIS");
        const auto by_library = [&](const std::vector<std::size_t>& cuts) {
          return convert_by_library(input, encoding, classes, keep, keep_in_utf8, cuts);
        };
        expect_row(encoding, input, expected, by_library, rules,
                   {class_names(classes), sjis_of(c.keep), {}}, where);
      }
    }
  }
}

TEST(ConversionClasses, TheDefaultNeedsNoRulesOfItsOwn) {
  std::vector<KeptCode> kept;
  EXPECT_TRUE(is_default_rules(DEFAULT_CLASSES, kept));
  ASSERT_TRUE(parse_kept("a\xE6\xBC\xA2", true, kept));  // a漢: nothing that converts
  EXPECT_TRUE(is_default_rules(DEFAULT_CLASSES, kept));
  ASSERT_TRUE(parse_kept("\xEF\xBD\xB6", true, kept));  // ｶ
  EXPECT_FALSE(is_default_rules(DEFAULT_CLASSES, kept));
  EXPECT_FALSE(is_default_rules(DEFAULT_CLASSES | CLASS_PUNCT, {}));
  EXPECT_FALSE(is_default_rules(DEFAULT_CLASSES & ~CLASS_YEN, {}));
  // The rules of the default, made at run time, are the compile-time lookups.
  const ConversionRules rules = make_rules(DEFAULT_CLASSES, {});
  EXPECT_EQ(rules.tables.sjis.byte_class, CONVERSION_LOOKUP.byte_class);
  EXPECT_EQ(rules.tables.sjis.kana_wide, CONVERSION_LOOKUP.kana_wide);
  EXPECT_EQ(rules.tables.sjis.voiced_wide, CONVERSION_LOOKUP.voiced_wide);
  EXPECT_EQ(rules.tables.sjis.narrow_81, CONVERSION_LOOKUP.narrow_81);
  EXPECT_EQ(rules.tables.sjis.narrow_82, CONVERSION_LOOKUP.narrow_82);
  EXPECT_EQ(rules.tables.utf8.may_carry, utf8::UTF8_LOOKUP.may_carry);
}

TEST(ConversionClasses, ClassListsAsTheCommandLineGivesThem) {
  const struct {
    const char* value;
    bool ok;
    ClassSet classes;  ///< from the default
  } cases[] = {
      {"kana,digits", true, CLASS_KANA | CLASS_DIGITS},
      {"+punct", true, DEFAULT_CLASSES | CLASS_PUNCT},
      {"-yen", true, DEFAULT_CLASSES & ~CLASS_YEN},
      {"-yen,+vu", true, (DEFAULT_CLASSES & ~CLASS_YEN) | CLASS_VU},
      {"vu", true, CLASS_VU},
      {"kana,+punct,-kana", true, CLASS_PUNCT},
      {"kana,digits,letters,symbols,yen,punct,vu", true, DEFAULT_CLASSES | CLASS_PUNCT | CLASS_VU},
      {"", false, DEFAULT_CLASSES},
      {"kana,", false, DEFAULT_CLASSES},
      {",kana", false, DEFAULT_CLASSES},
      {"Kana", false, DEFAULT_CLASSES},
      {"+", false, DEFAULT_CLASSES},
      {"kana digits", false, DEFAULT_CLASSES},
      {"katakana", false, DEFAULT_CLASSES},
      {"+punct,bogus", false, DEFAULT_CLASSES},
  };
  for (const auto& c : cases) {
    ClassSet classes = DEFAULT_CLASSES;
    EXPECT_EQ(parse_classes(c.value, classes), c.ok) << c.value;
    EXPECT_EQ(classes, c.classes) << c.value;
  }
  // A second list with a sign goes on from the first.
  ClassSet classes = DEFAULT_CLASSES;
  ASSERT_TRUE(parse_classes("kana", classes));
  ASSERT_TRUE(parse_classes("+digits", classes));
  EXPECT_EQ(classes, CLASS_KANA | CLASS_DIGITS);
}

TEST(ConversionClasses, KeepListsInEitherEncoding) {
  // ｶ Ａ ￥ in UTF-8 and in Shift_JIS keep the same characters, in text of
  // either encoding.
  const std::string text = "ｶＡ￥ｷＢ";
  const std::string want = "ｶＡ￥キB";
  for (const Encoding encoding : {Encoding::ShiftJis, Encoding::Utf8}) {
    const bool utf8 = encoding == Encoding::Utf8;
    for (const auto& [keep, keep_utf8] : std::vector<std::pair<std::string, bool>>{
             {"\xEF\xBD\xB6\xEF\xBC\xA1\xEF\xBF\xA5", true}, {"\xB6\x82\x60\x81\x8F", false}}) {
      EXPECT_EQ(to_hex(convert_by_library(utf8 ? text : to_sjis(text), encoding, DEFAULT_CLASSES,
                                          keep, keep_utf8)),
                to_hex(utf8 ? want : to_sjis(want)))
          << to_hex(keep) << (utf8 ? " in UTF-8 text" : " in Shift_JIS text");
    }
  }
  // Not well-formed: a lead byte at the end, a cut or malformed UTF-8
  // sequence. The converter is refused.
  for (const auto& [keep, keep_utf8] :
       std::vector<std::pair<std::string, bool>>{{"\x82", false},
                                                 {"a\x81", false},
                                                 {"\xEF\xBD", true},
                                                 {"\xB6", true},
                                                 {"\xC0\x80", true},
                                                 {"\xED\xA0\x80", true},
                                                 {"\xE0\x80\x80", true}}) {
    const mojiyose::Converter refused(mojiyose::Options().keep(
        keep, keep_utf8 ? mojiyose::TextEncoding::utf8 : mojiyose::TextEncoding::shift_jis));
    EXPECT_EQ(refused.status(), mojiyose::Status::error_argument) << to_hex(keep);
    EXPECT_FALSE(refused) << to_hex(keep);
  }
}

/// A random choice of classes, of kept characters (in Shift_JIS) and of the
/// classes that convert the other way (none in half the choices).
struct Choice {
  ClassSet classes;
  std::string keep;
  ClassSet reversed = 0;

  std::vector<std::string> reversed_names() const { return class_names(reversed & classes); }
  /// The run's rules of the choice.
  ConversionRules rules() const {
    std::vector<KeptCode> kept;
    EXPECT_TRUE(parse_kept(keep, false, kept)) << to_hex(keep);
    return make_rules(classes, kept, reversed);
  }
  /// The same choice, for the reference.
  reference::Options options() const { return {class_names(classes), keep, reversed_names()}; }
  std::string text() const {
    return "classes " + std::to_string(classes) + " reversed " +
           std::to_string(reversed & classes) + " keep " + to_hex(keep);
  }
};
Choice random_choice(std::mt19937_64& rng) {
  static const char* const KEEPABLE[] = {"ｶ",  "ﾞ",  "ﾟ",  "ｳ",  "ﾊ", "１", "Ａ", "ｚ", "　",
                                         "－", "￥", "｡",  "ｰ",  "･", "漢", "a",  "＼", "ガ",
                                         "ア", "ヴ", "。", "ー", "A", "1",  "-",  " ",  "\\"};
  Choice c{static_cast<ClassSet>(rng() % 128), ""};
  for (int k = static_cast<int>(rng() % 4); k > 0; --k) {
    c.keep += to_sjis(KEEPABLE[rng() % std::size(KEEPABLE)]);
  }
  if (rng() % 2 == 0) c.reversed = static_cast<ClassSet>(rng() % 128);
  return c;
}

/// Random text of the characters the classes single out, in Shift_JIS and in
/// UTF-8 (the same characters; a lone lead byte in the one, a lone first byte
/// of a character that may convert in the other).
std::pair<std::string, std::string> random_texts(std::mt19937_64& rng, std::size_t n) {
  static const std::vector<std::pair<std::string, std::string>> PIECES = [] {
    std::vector<std::pair<std::string, std::string>> p;
    for (const char* s : {"ｶ", "ﾞ", "ﾟ", "ｳ", "ﾊ", "ｱ", "｡", "｢", "｣", "､", "･", "ｰ", "１", "Ａ",
                          "ｚ", "　", "－", "’", "￣", "￥", "＼", "漢", "ア", "a", "\n", "\r",
                          // What the classes convert the other way.
                          "ガ", "パ", "ヴ", "ッ", "ヲ", "ヶ", "。", "「", "ー", "・", "A", "z", "0",
                          " ", "'", "~", "-", "(", "@", "\"", "_"}) {
      p.emplace_back(to_sjis(s), s);
    }
    p.emplace_back("\r\n", "\r\n");
    p.emplace_back("\x82", "\xEF\xBD");
    p.emplace_back("\\", "\xC2\xA5");  // ¥
    p.emplace_back("\x83", "\xE3\x82");
    p.emplace_back("\x81", "\xC2");
    return p;
  }();
  std::pair<std::string, std::string> texts;
  while (texts.first.size() < n) {
    const auto& piece = PIECES[rng() % PIECES.size()];
    texts.first += piece.first;
    texts.second += piece.second;
  }
  return texts;
}

/// A text in one reading, and the reference's conversion of it.
struct InReading {
  Encoding encoding;
  std::string text;
  std::string want;
};
/// The same characters in Shift_JIS and in UTF-8 (random_texts), each with the
/// reference's conversion of it by `options`.
std::vector<InReading> in_both_readings(const std::string& sjis, const std::string& utf8,
                                        const reference::Options& options) {
  return {{Encoding::ShiftJis, sjis, reference::convert_file(sjis, options).bytes},
          {Encoding::Utf8, utf8, reference::convert_file_utf8(utf8, options).bytes}};
}

TEST(ConversionClasses, RandomChoicesAgreeWithTheReferenceInBothEncodings) {
  // Every kernel, by the run's tables: texts long enough to hold vector blocks
  // of every kind (blocks converted whole among them), and short ones, in one
  // converter and in parts.
  std::mt19937_64 rng(22);
  for (int round = 0; round < 300; ++round) {
    const Choice choice = random_choice(rng);
    const ConversionRules rules = choice.rules();
    const reference::Options options = choice.options();
    const auto [sjis, utf8] = random_texts(rng, 1 + rng() % (round % 2 == 0 ? 200 : 1200));
    std::vector<std::size_t> cuts;
    for (std::size_t at = rng() % 16; at < sjis.size(); at += 1 + rng() % 400) cuts.push_back(at);
    const std::vector<InReading> texts = in_both_readings(sjis, utf8, options);
    for (const Kernel& kernel : kernels()) {
      if (!kernel.supported) continue;
      const std::string where =
          std::string(kernel.name) + " " + choice.text() + " text " + to_hex(sjis);
      for (const InReading& t : texts) {
        EXPECT_EQ(convert_by_library(t.text, t.encoding, choice.classes, choice.keep, false, cuts,
                                     kernel.name, choice.reversed),
                  t.want)
            << where;
      }
    }
    const std::string where = choice.text() + " text " + to_hex(sjis);
    for (const InReading& t : texts) {
      EXPECT_EQ(convert_in_parts(t.text, t.encoding, rules, cuts, 3), t.want) << where;
    }
  }
}

/// Small texts of the kinds of the benchmark's corpora: Japanese text,
/// the same with half-width katakana, ASCII CSV, and dense text, with lines and without.
std::vector<std::string> small_corpora() {
  const std::string japanese = to_sjis(
      "東京都新宿区の会議は、午後３時からです。（ＲＥ：資料）データの確認をお願いします。\r\n"
      "価格は￥１，２００、型番はＡＢ－１２です。　以上\r\n");
  const std::string hankaku = to_sjis(
      "東京都新宿区のｶｲｷﾞは、午後３時からです。ﾃﾞｰﾀの確認をお願いします｡｢ﾊﾟｿｺﾝ｣ｳﾞｧｲｵﾘﾝ\r\n");
  const std::string csv = "id,name,price\r\n1,apple,100\r\n2,banana,200\r\n";
  const std::string dense = to_sjis("ｶﾞｷﾞｸﾞ１２３ＡＢＣａｂｃ－＋＊￥　ｱｲｳｴｵﾊﾟﾋﾟﾌﾟｰ｡｢｣､･ｳﾞ\r\n");
  std::string dense_noline = dense.substr(0, dense.size() - 2);
  std::vector<std::string> corpora;
  for (const std::string& one : {japanese, hankaku, csv, dense, dense_noline}) {
    std::string text;
    while (text.size() < 3000) text += one;
    corpora.push_back(text);
  }
  return corpora;
}

TEST(ConversionClasses, DenseTextAgreesWithTheReferenceInEveryKernel) {
  // Runs of the characters that convert and of those that the classes leave,
  // with no control byte among them: the vector blocks that the AVX2 kernel
  // converts whole, by the run's tables, in both encodings.
  static const char* const PIECES[] = {"ｳﾞ", "ｳ",  "ｶﾞ", "ﾊﾟ", "ｱ", "ｰ",  "｡",  "｢", "１", "Ａ",
                                       "ｚ", "－", "￥", "　", "’", "漢", "ア", "ﾞ", "ﾟ",  "ｦ",
                                       "ガ", "ヴ", "ー", "。", "A", "1",  " ",  "-", "¥"};
  std::mt19937_64 rng(2026);
  // Rounds from 60 on: classes converting the other way, at random.
  for (int round = 0; round < 90; ++round) {
    const ClassSet classes = round < 7 ? ClassSet{DEFAULT_CLASSES | (1u << round)} & 127
                                       : static_cast<ClassSet>(rng() % 128);
    const ClassSet reversed = round >= 60 ? static_cast<ClassSet>(rng() % 128) & classes : 0;
    std::string keep;
    if (round % 3 == 2) keep = sjis_of(PIECES[rng() % std::size(PIECES)]);
    std::vector<KeptCode> kept;
    ASSERT_TRUE(parse_kept(keep, false, kept));
    const reference::Options options{class_names(classes), keep, class_names(reversed)};
    std::string utf8;
    while (utf8.size() < 1500) utf8 += PIECES[rng() % std::size(PIECES)];
    const std::string sjis = sjis_of(utf8);
    const std::vector<InReading> texts = in_both_readings(sjis, utf8, options);
    for (const Kernel& kernel : kernels()) {
      if (!kernel.supported) continue;
      const std::string where = std::string(kernel.name) + " classes " + std::to_string(classes) +
                                " reversed " + std::to_string(reversed) + " keep " + to_hex(keep) +
                                " text " + to_hex(sjis);
      for (const InReading& t : texts) {
        EXPECT_EQ(
            convert_by_library(t.text, t.encoding, classes, keep, false, {}, kernel.name, reversed),
            t.want)
            << where;
      }
    }
  }
}

TEST(ConversionClasses, PartsOfUtf8TextAreTakenOverWhateverTheClasses) {
  // A part starts after a byte that leaves the carry empty by the run's rules,
  // so that the part before ends settled and its successor's output is taken
  // as it is: three blocks of Japanese text in UTF-8 (long runs of hiragana,
  // E3 81 xx, whose first byte the carry holds whatever the classes), each but
  // the first in four parts, every part taken over, whichever classes convert.
  std::string line;
  for (int k = 0; k < 300; ++k) line += "の";
  line += "ﾃﾞｰﾀ、ＡＢＣ１２３（￥４５）　’ｶﾞ。\r\n";
  std::string text;
  while (text.size() < 3 * SpanWriter::READ_SIZE) text += line;
  std::vector<std::size_t> cuts;
  for (std::size_t at = SpanWriter::READ_SIZE; at < text.size(); at += SpanWriter::READ_SIZE) {
    cuts.push_back(at);
  }
  // The lists with a second part: the classes that convert the other way.
  const std::pair<const char*, ClassSet> lists[] = {
      {"", 0},
      {"kana,digits", 0},
      {"-symbols", 0},
      {"kana", 0},
      {"-yen", 0},
      {"+punct,+vu", 0},
      {"kana,punct", CLASS_KANA | CLASS_PUNCT},
      {"+punct,+vu", CLASS_KANA | CLASS_VU},
      {"", CLASS_LETTERS | CLASS_DIGITS | CLASS_SYMBOLS | CLASS_YEN},
      {"+punct", CLASS_PUNCT | CLASS_SYMBOLS},
  };
  for (const auto& [list, reversed] : lists) {
    const ClassSet classes = classes_of(list);
    const ConversionRules rules = make_rules(classes, {}, reversed);
    SplitConverter split(4, best_kernel().run_utf8, SplitConverter::SPLIT_MIN, Encoding::Utf8,
                         &rules);
    reference::Converted got;
    ASSERT_TRUE(testing_blocks::convert_in_blocks(text, cuts, split, got));
    const reference::Options options{class_names(classes), "", class_names(reversed)};
    EXPECT_TRUE(got.bytes == reference::convert_file_utf8(text, options).bytes)
        << list << " reversed " << reversed;
    EXPECT_EQ(split.parts_taken_over(), 2u * 3u) << list << " reversed " << reversed;
  }
}

TEST(ConversionClasses, EachClassOffChangesOnlyItsOwnCharacters) {
  // With one class of the default off, the text differs from the default's
  // result exactly by that class's conversions: converting the result by that
  // class alone gives the default's result, and so does converting by the
  // class first and the rest after; where the text has characters of the
  // class, the results differ.
  for (const std::string& sjis : small_corpora()) {
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::Utf8}) {
      const std::string text = encoding == Encoding::Utf8 ? reference::cp932_to_utf8(sjis) : sjis;
      auto by = [encoding](const std::string& t, ClassSet classes) {
        return convert_by_library(t, encoding, classes, "", false);
      };
      const std::string by_default = by(text, DEFAULT_CLASSES);
      for (const ClassName& c : CLASS_NAMES) {
        if (!(DEFAULT_CLASSES & c.bit)) continue;
        const ClassSet rest = DEFAULT_CLASSES & ~c.bit;
        const std::string without = by(text, rest);
        // The CR LFs of the results are already there: no LF is added twice.
        EXPECT_EQ(by(without, c.bit), by_default) << c.name;
        EXPECT_EQ(by(by(text, c.bit), rest), by_default) << c.name;
        const bool has_class = by(text, c.bit) != text;
        EXPECT_EQ(without != by_default, has_class) << c.name;
      }
    }
  }
}

/// The reading a ChangeFinder is told: UTF-8 where `utf8`, else Shift_JIS.
EncodingChoice reading(bool utf8) {
  return utf8 ? EncodingChoice::Utf8 : EncodingChoice::ShiftJis;
}

/// Checks that a finder found the changes `want`, in order: their lines,
/// columns and characters.
void expect_changes(const std::vector<ChangeFinder::Change>& found,
                    const std::vector<ChangeFinder::Change>& want, const std::string& where) {
  ASSERT_EQ(found.size(), want.size()) << where;
  for (std::size_t k = 0; k < want.size(); ++k) {
    EXPECT_EQ(found[k].line, want[k].line) << k << " " << where;
    EXPECT_EQ(found[k].column, want[k].column) << k << " " << where;
    EXPECT_EQ(found[k].character, want[k].character) << k << " " << where;
  }
}

struct CheckCase {
  const char* text;
  const char* convert;
  std::vector<std::tuple<uint64_t, uint64_t, const char*>> changes;
};

TEST(ChangeFinder, FindsTheFirstCharacterThatWouldChangeOfEachLine) {
  const CheckCase cases[] = {
      {"abc\r\n漢字\r\n", "", {}},
      {"ab ｶﾞ ｷ\n", "", {{1, 4, "ｶﾞ"}}},
      {"x\r\n漢Ａ１\r\nok\r\n　\n", "", {{2, 2, "Ａ"}, {4, 1, "　"}}},
      {"漢Ａ１", "digits", {{1, 3, "１"}}},
      {"ｰ｡", "", {}},
      {"ｰ｡", "+punct", {{1, 1, "ｰ"}}},
      {"ｳﾞ", "vu", {{1, 1, "ｳﾞ"}}},
      {"aｶ\r\r\nﾞ", "", {{1, 2, "ｶ"}}},
      // A CR is dropped as the conversion drops it: the mark after it joins.
      {"aｶ\rﾞb", "", {{1, 2, "ｶﾞ"}}},
      // The text mode's changes: a LF without a CR before it, a CR without a
      // LF after it, the Ctrl-Z that ends the text (it and all after it).
      {"abc\n漢字\r\n", "", {{1, 4, "\n"}}},
      {"ab\rc\r\r\n", "", {{1, 3, "\r"}}},
      {"a\x1Aｶ", "", {{1, 2, "\x1A"}}},
  };
  for (const CheckCase& c : cases) {
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::Utf8}) {
      const bool utf8 = encoding == Encoding::Utf8;
      const std::string text = utf8 ? c.text : to_sjis(c.text);
      const ConversionRules rules = make_rules(classes_of(c.convert), {});
      for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        ChangeFinder finder(reading(utf8), &rules);
        std::vector<ChangeFinder::Change> found;
        finder.feed(reinterpret_cast<const uint8_t*>(text.data()), cut, found);
        finder.feed(reinterpret_cast<const uint8_t*>(text.data()) + cut, text.size() - cut, found);
        finder.finish(found);
        const std::string where = std::string(c.text) + (utf8 ? " (UTF-8)" : " (Shift_JIS)") +
                                  " cut at " + std::to_string(cut);
        std::vector<ChangeFinder::Change> want;
        for (const auto& [line, column, character] : c.changes) {
          want.push_back({line, column, utf8 ? std::string(character) : to_sjis(character)});
        }
        expect_changes(found, want, where);
        if (HasFatalFailure()) return;
        EXPECT_EQ(finder.changed_lines(), c.changes.size()) << where;
      }
    }
  }
}

/// The lines of `text` (each up to and including its LF) from the line
/// numbered 1.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t lf = text.find('\n', start);
    const std::size_t end = lf == std::string::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

TEST(ChangeFinder, ReportsExactlyTheLinesTheConversionChanges) {
  // The lines the reference's conversion of the whole file writes otherwise
  // than they are in the text, the text mode's changes among them (a Ctrl-Z
  // here and there: its line is written without it and what follows).
  std::mt19937_64 rng(20);
  for (int round = 0; round < 300; ++round) {
    const Choice choice = random_choice(rng);
    const ConversionRules rules = choice.rules();
    const reference::Options options = choice.options();
    auto [sjis, utf8] = random_texts(rng, 1 + rng() % 300);
    if (round % 5 == 4) {
      const std::size_t at = rng() % (sjis.size() + 1);
      // Where the two texts have the same lines before it: after a LF.
      const std::size_t lf = sjis.rfind('\n', at);
      const std::size_t lines =
          lf == std::string::npos ? 0
                                  : static_cast<std::size_t>(std::count(
                                        sjis.begin(), sjis.begin() + static_cast<long>(lf), '\n')) +
                                        1;
      std::size_t utf8_at = 0;
      for (std::size_t k = 0; k < lines; ++k) utf8_at = utf8.find('\n', utf8_at) + 1;
      sjis.insert(lf == std::string::npos ? 0 : lf + 1,
                  "ab\x1A"
                  "cd\n");
      utf8.insert(utf8_at,
                  "ab\x1A"
                  "cd\n");
    }
    for (const bool is_utf8 : {false, true}) {
      const std::string& text = is_utf8 ? utf8 : sjis;
      const std::string converted = is_utf8 ? reference::convert_file_utf8(text, options).bytes
                                            : reference::convert_file(text, options).bytes;
      // The text up to its Ctrl-Z and that Ctrl-Z: the last line, written without it.
      const std::size_t ctrl_z = text.find('\x1A');
      const std::vector<std::string> in =
          lines_of(ctrl_z == std::string::npos ? text : text.substr(0, ctrl_z + 1));
      const std::vector<std::string> out = lines_of(converted);
      std::vector<uint64_t> want;
      for (std::size_t k = 0; k < in.size(); ++k) {
        if (k >= out.size() || in[k] != out[k]) want.push_back(k + 1);
      }
      ChangeFinder finder(reading(is_utf8), &rules);
      std::vector<ChangeFinder::Change> found;
      const std::size_t cut = rng() % (text.size() + 1);
      finder.feed(reinterpret_cast<const uint8_t*>(text.data()), cut, found);
      finder.feed(reinterpret_cast<const uint8_t*>(text.data()) + cut, text.size() - cut, found);
      finder.finish(found);
      std::vector<uint64_t> got;
      for (const ChangeFinder::Change& c : found) got.push_back(c.line);
      EXPECT_EQ(got, want) << (is_utf8 ? "UTF-8 " : "Shift_JIS ") << to_hex(text);
    }
  }
}

/// What the check mode reports of `text`, DOS text, read line by line as the
/// conversion reads it, one conversion step at a time from each line's start
/// (CRs dropped); of that line's first change by step and its text mode's
/// changes - the first CR without a LF after it, a LF without a CR before it,
/// the Ctrl-Z that ends the text - the first in the text.
std::vector<ChangeFinder::Change> changes_by_lines(std::string text, bool utf8,
                                                   const ConversionRules& rules) {
  const std::size_t ctrl_z = text.find('\x1A');
  text = text.substr(0, ctrl_z);
  std::vector<ChangeFinder::Change> changes;
  uint64_t number = 1;
  for (std::size_t start = 0; start <= text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    const bool has_lf = end != std::string::npos;
    if (!has_lf) end = text.size();
    // The line as read, and where in the text each of its bytes is.
    std::string read;
    std::vector<std::size_t> at;
    for (std::size_t k = start; k < end; ++k) {
      if (text[k] == '\r') continue;
      read.push_back(text[k]);
      at.push_back(k);
    }
    const auto* line = reinterpret_cast<const uint8_t*>(read.data());
    const std::size_t n = read.size();
    // The first change's place in the text, and the change.
    std::size_t first = std::string::npos;
    ChangeFinder::Change change{};
    // starts[q]: the characters that start before byte q of the line as read.
    std::vector<uint64_t> starts(n + 1, 0);
    for (std::size_t i = 0; i < n;) {
      const std::size_t span = std::min<std::size_t>(6, n - i);
      const UnitStep step = utf8 ? utf8_unit(line + i, span, rules.tables.utf8)
                                 : sjis_unit(line + i, span, rules.tables.sjis);
      if (step.changes) {
        first = at[i];
        change = {number, starts[i] + 1, std::string(line + i, line + i + step.consumed)};
        break;
      }
      // A two-byte Shift_JIS character is one column; in UTF-8 each byte that
      // starts a character is one.
      for (std::size_t k = i; k < i + step.consumed; ++k) {
        starts[k + 1] = starts[k] + (utf8 ? (line[k] & 0xC0) != 0x80 : k == i);
      }
      i += step.consumed;
    }
    auto column_before = [&](std::size_t k) {  // k: a place in the text within the line
      const std::size_t q =
          static_cast<std::size_t>(std::lower_bound(at.begin(), at.end(), k) - at.begin());
      return starts[q] + 1;
    };
    for (std::size_t k = start; k < end && k < first; ++k) {
      if (text[k] == '\r' && (k + 1 == text.size() || text[k + 1] != '\n')) {
        first = k;
        change = {number, column_before(k), "\r"};
        break;
      }
    }
    if (first == std::string::npos && has_lf && (end == start || text[end - 1] != '\r')) {
      first = end;
      change = {number, column_before(end), "\n"};
    }
    if (first == std::string::npos && !has_lf && ctrl_z != std::string::npos) {
      first = end;
      change = {number, column_before(end), "\x1A"};
    }
    if (first != std::string::npos) changes.push_back(change);
    start = end + 1;
  }
  return changes;
}

TEST(ChangeFinder, AgreesWithALineByLineReadingInBlocksOfAnySizeWithEveryKernel) {
  // Long texts (the kernels' scans take whole vector blocks), long lines and
  // short ones, cut into blocks anywhere: the same lines, columns and
  // characters as a reading of each line from its start.
  std::mt19937_64 rng(23);
  for (int round = 0; round < 120; ++round) {
    const Choice choice = random_choice(rng);
    const ConversionRules rules = choice.rules();
    auto [sjis, utf8] = random_texts(rng, 1 + rng() % 3000);
    if (round % 3 == 0) {
      // Lines of plain text long enough for whole vector blocks before the change.
      std::string plain(64 + rng() % 300, 'x');
      sjis = plain + sjis + plain + "\n" + plain + sjis;
      utf8 = plain + utf8 + plain + "\n" + plain + utf8;
    }
    if (round % 10 == 9) {
      sjis.insert(rng() % sjis.size(), "\x1A");
      utf8.insert(rng() % utf8.size(), "\x1A");
    }
    for (const bool is_utf8 : {false, true}) {
      const std::string& text = is_utf8 ? utf8 : sjis;
      const std::vector<ChangeFinder::Change> want = changes_by_lines(text, is_utf8, rules);
      std::vector<std::size_t> cuts;
      for (std::size_t at = rng() % 200; at < text.size(); at += 1 + rng() % 700) {
        cuts.push_back(at);
      }
      cuts.push_back(text.size());
      for (const Kernel& kernel : kernels()) {
        if (!kernel.supported) continue;
        ChangeFinder finder(reading(is_utf8), &rules, kernel);
        std::vector<ChangeFinder::Change> found;
        std::size_t from = 0;
        for (const std::size_t to : cuts) {
          finder.feed(reinterpret_cast<const uint8_t*>(text.data()) + from, to - from, found);
          from = to;
        }
        finder.finish(found);
        const std::string where = std::string(kernel.name) + (is_utf8 ? " UTF-8 " : " Shift_JIS ") +
                                  choice.text() + " text " + to_hex(text);
        expect_changes(found, want, where);
        if (HasFatalFailure()) return;
        EXPECT_EQ(finder.changed_lines(), want.size()) << where;
      }
    }
  }
}

TEST(ChangeFinder, PartsOnThreadsReportWhatOneFinderReports) {
  // Blocks large enough to be gone over in parts, one thread a part: the same
  // changes, in order, as a reading of each line from its start, as records
  // and as the report text the format makes.
  std::mt19937_64 rng(24);
  for (int round = 0; round < 6; ++round) {
    const Choice choice = random_choice(rng);
    const ConversionRules rules = choice.rules();
    auto [sjis, utf8] = random_texts(rng, 3 * ChangeFinder::PARTS_MIN);
    for (const bool is_utf8 : {false, true}) {
      const std::string& text = is_utf8 ? utf8 : sjis;
      const std::vector<ChangeFinder::Change> want = changes_by_lines(text, is_utf8, rules);
      std::string want_report;
      auto format = [](const ChangeFinder::Change& c, std::string& out) {
        out += std::to_string(c.line) + ":" + std::to_string(c.column) + ":" + c.character + "\n";
      };
      for (const ChangeFinder::Change& c : want) format(c, want_report);
      const std::size_t cut = ChangeFinder::PARTS_MIN + rng() % ChangeFinder::PARTS_MIN;
      for (const bool as_text : {false, true}) {
        ChangeFinder finder(reading(is_utf8), &rules, best_kernel(), 2 + round % 3);
        if (as_text) finder.report_as(format);
        std::vector<ChangeFinder::Change> found;
        const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
        finder.feed(bytes, cut, found);
        finder.feed(bytes + cut, text.size() - cut, found);
        finder.finish(found);
        const std::string where = std::string(is_utf8 ? "UTF-8" : "Shift_JIS") + " round " +
                                  std::to_string(round) + (as_text ? " as text" : "");
        EXPECT_EQ(finder.changed_lines(), want.size()) << where;
        if (as_text) {
          EXPECT_TRUE(found.empty()) << where;
          EXPECT_TRUE(finder.report() == want_report) << where;
          continue;
        }
        expect_changes(found, want, where);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
      }
    }
  }
}

TEST(ChangeFinder, TheDetectedReadingAndTheDefaultRules) {
  for (const std::string& text : {std::string("abc\nｶ\n"), to_sjis("abc\nｶ\n")}) {
    ChangeFinder finder(EncodingChoice::Auto, nullptr, best_kernel(), 1, TextModeChoice::Auto);
    std::vector<ChangeFinder::Change> found;
    finder.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), found);
    finder.finish(found);
    const bool utf8 = text.size() == 8;
    EXPECT_EQ(finder.encoding(), utf8 ? Encoding::Utf8 : Encoding::ShiftJis);
    // UTF-8 keeps its line ends; Shift_JIS is DOS text, its LFs written as CR LF.
    ASSERT_EQ(found.size(), utf8 ? 1u : 2u);
    if (!utf8) {
      EXPECT_EQ(found[0].line, 1u);
      EXPECT_EQ(found[0].column, 4u);
      EXPECT_EQ(found[0].character, "\n");
    }
    EXPECT_EQ(found.back().line, 2u);
    EXPECT_EQ(found.back().column, 1u);
  }
}

TEST(ChangeFinder, TheCharacterIsShownInTheEncodingTyped) {
  EXPECT_EQ(convertible_in(to_sjis("ｶﾞ"), Encoding::ShiftJis, true), "ｶﾞ");
  EXPECT_EQ(convertible_in("ｶﾞ", Encoding::Utf8, false), to_sjis("ｶﾞ"));
  EXPECT_EQ(convertible_in(to_sjis("Ａ￥"), Encoding::ShiftJis, true), "Ａ￥");
  EXPECT_EQ(convertible_in("　", Encoding::Utf8, false), to_sjis("　"));
  EXPECT_EQ(convertible_in("ｰ", Encoding::Utf8, true), "ｰ");
}

}  // namespace
}  // namespace mojiyose
