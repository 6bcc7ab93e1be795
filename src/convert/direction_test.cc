// Each class in either direction: a table of cases per class and direction
// in both encodings (the lists as the command line gives them, the kept
// characters, the expected bytes), through the library in blocks cut
// anywhere, in parts, and by the reference given the same options; the lists
// of --to-full, --to-half and --convert together, a class named both ways
// refused; the round trips, class by class, as a property of random text of
// the characters both sides of a table name; the reading of ASCII that is
// widened, decided with the rest of the text; and the output bound of a run
// that widens ASCII in UTF-8.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "class_names.h"
#include "class_rows.h"
#include "cli/arguments.h"
#include "convert/conversion_rules.h"
#include "convert/split_converter.h"
#include "convert/width_tables.h"
#include "in_blocks.h"
#include "library_blocks.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"
#include "sjis.h"

namespace mojiyose {
namespace {

using testing_classes::class_names;
using testing_classes::expect_row;
using testing_sjis::crlf;
using testing_sjis::sjis_of;
using testing_sjis::to_hex;
using testing_sjis::to_sjis;

/// The options of a command line of `--to-full=`, `--to-half=` and
/// `--convert=` options, as the command parses them.
Arguments arguments_of(const std::vector<const char*>& options) {
  std::vector<const char*> argv{"mojiyose"};
  argv.insert(argv.end(), options.begin(), options.end());
  argv.push_back("in.txt");
  return parse_arguments(static_cast<int>(argv.size()), argv.data(), true);
}

/// `text` converted through the library with `classes`, those of `reversed`
/// the other way, keeping `keep` (UTF-8), in blocks cut at `cuts`.
std::string convert_by_library(const std::string& text, Encoding encoding, ClassSet classes,
                               ClassSet reversed, const std::string& keep,
                               const std::vector<std::size_t>& cuts = {},
                               const char* kernel = nullptr, bool detected = false) {
  // The reading `encoding`, or detected.
  const mojiyose::TextEncoding reading = detected ? mojiyose::TextEncoding::automatic
                                         : encoding == Encoding::Utf8
                                             ? mojiyose::TextEncoding::utf8
                                             : mojiyose::TextEncoding::shift_jis;
  mojiyose::Converter converter(mojiyose::Options()
                                    .encoding(reading)
                                    .classes(classes)
                                    .reversed(reversed)
                                    .keep(keep, mojiyose::TextEncoding::utf8)
                                    .kernel(kernel)
                                    .dos_text(true));
  EXPECT_EQ(converter.status(), mojiyose::Status::ok);
  reference::Converted got;
  EXPECT_TRUE(testing_library::convert_in_blocks(converter, text, cuts, got));
  return got.bytes;
}

enum class In { Both, ShiftJis, Utf8 };

struct DirectionCase {
  std::vector<const char*> options;  ///< --to-full=, --to-half=, --convert=
  const char* input;                 ///< in UTF-8
  const char* keep;                  ///< a --keep= value, in UTF-8
  const char* expected;
  In in = In::Both;  ///< the encodings the row holds for
};

// In UTF-8; each row is run in both encodings (in Shift_JIS through iconv, the
// yen sign ¥ as 0x5C) unless it says otherwise.
const DirectionCase DIRECTION_CASES[] = {
    // kana to half width: voiced and semi-voiced katakana become the katakana
    // and its mark, the small ones and ヲ ン their own; ヴ and the punctuation
    // only with vu and punct; half-width text and other characters stay.
    {{"--to-half=kana"},
     "ガギグゲゴザジズゼゾダヂヅデドバビブベボパピプペポ",
     "",
     "ｶﾞｷﾞｸﾞｹﾞｺﾞｻﾞｼﾞｽﾞｾﾞｿﾞﾀﾞﾁﾞﾂﾞﾃﾞﾄﾞﾊﾞﾋﾞﾌﾞﾍﾞﾎﾞﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ"},
    {{"--to-half=kana"},
     "アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン",
     "",
     "ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝ"},
    {{"--to-half=kana"}, "ァィゥェォャュョッ", "", "ｧｨｩｪｫｬｭｮｯ"},
    {{"--to-half=kana"}, "ガイドブック・ヴァー（株）ＡＢ１", "", "ｶﾞｲﾄﾞﾌﾞｯｸ・ヴｧー（株）ＡＢ１"},
    {{"--to-half=kana,vu,punct,digits,letters,symbols"},
     "ガイドブック・ヴァー（株）ＡＢ１",
     "",
     "ｶﾞｲﾄﾞﾌﾞｯｸ･ｳﾞｧｰ(株)AB1"},
    // No half-width form: they pass (ヷヸヹヺ are not in Shift_JIS).
    {{"--to-half=kana,vu"}, "ヮヰヱヵヶ", "", "ヮヰヱヵヶ"},
    {{"--to-half=kana,vu"}, "ヷヸヹヺ", "", "ヷヸヹヺ", In::Utf8},
    {{"--to-half=kana"}, "ｶﾞｱ漢字かな", "", "ｶﾞｱ漢字かな"},
    // A full-width katakana and a half-width mark after it: the mark stays.
    {{"--to-half=kana"}, "カﾞウﾞ", "", "ｶﾞｳﾞ"},
    {{"--to-half=kana"}, "ガカ", "ガ", "ガｶ"},
    {{"--to-half=kana"}, "ガカ", "ｶ", "ｶﾞｶ" /* a half-width character kept changes nothing */},
    {{"--to-half=+kana"}, "ｶﾞ１カ", "", "ｶﾞ1ｶ"},
    // vu and punct to half width.
    {{"--to-half=vu"}, "ヴウ", "", "ｳﾞウ"},
    {{"--to-half=vu,kana"}, "ヴウ", "ヴ", "ヴｳ"},
    {{"--to-half=punct"}, "。「」、・ー", "", "｡｢｣､･ｰ"},
    {{"--to-half=punct"}, "ｶー。", "", "カｰ｡" /* kana still to full width */},
    {{"--to-half=punct"}, "ー。", "。", "ｰ。"},
    // digits, letters, symbols to full width.
    {{"--to-full=digits"}, "0123456789", "", "０１２３４５６７８９"},
    {{"--to-full=digits"}, "0１9ｶ", "5", "０１９ｶ"},
    {{"--to-full=+digits"}, "１2ｶＡ", "", "１２カA"},
    {{"--to-full=letters"}, "AZazMm09", "", "ＡＺａｚＭｍ09"},
    {{"--to-full=letters"}, "ABab", "Ba", "ＡBaｂ"},
    {{"--to-full=symbols"},
     "-+*/ .,!#$%&'()=~|<>?:;@",
     "",
     "－＋＊／　．，！＃＄％＆’（）＝￣｜＜＞？：；＠"},
    // ASCII that no table names passes.
    {{"--to-full=digits,letters,symbols,yen"}, "\"[]^_`{}", "", "\"[]^_`{}"},
    {{"--to-full=symbols"}, "(a)\t\n", "", "（a）\t\n"},
    {{"--to-full=symbols"}, "a b", " ", "a b"},
    // yen: 0x5C of Shift_JIS, ¥ of UTF-8; the backslash of UTF-8 passes.
    {{"--to-full=yen"}, "¥100", "", "￥100"},
    {{"--to-full=yen"}, "\\¥", "", "\\￥", In::Utf8},
    {{"--to-full=yen"}, "¥¥", "¥", "¥¥"},
    // Lines, and text with CR and Ctrl-Z, read as the command reads them.
    {{"--to-full=letters"},
     "a\r\nb\rc\n\x1A"
     "d",
     "",
     "ａ\nｂｃ\n"},
    {{"--to-half=kana"}, "ガ\r\nア\n", "", "ｶﾞ\nｱ\n"},
    // The bank-transfer name field, and each class the other way at once.
    {{"--to-half=+kana"}, "カ）ガイドブック　ＡＢ１", "", "ｶ)ｶﾞｲﾄﾞﾌﾞｯｸ AB1"},
    {{"--to-half=kana,punct,vu", "--to-full=digits,letters,symbols,yen"},
     "ヴァー。1A-¥",
     "",
     "ｳﾞｧｰ｡１Ａ－￥"},
    // --convert names each class in its default direction, and goes on.
    {{"--to-half=+kana", "--convert=+punct"}, "ガｰ", "", "ｶﾞー"},
    {{"--to-full=+digits", "--convert=-digits"}, "1１", "", "1１"},
    {{"--convert=kana", "--to-full=+letters"}, "ｶa１", "", "カａ１"},
};

TEST(Directions, TheTableOfCasesInBothEncodings) {
  for (const DirectionCase& c : DIRECTION_CASES) {
    const Arguments args = arguments_of(c.options);
    std::string where;
    for (const char* o : c.options) where += std::string(o) + " ";
    where += std::string(c.input) + " --keep=" + c.keep;
    ASSERT_FALSE(args.unknown) << where;
    for (const Encoding encoding : {Encoding::ShiftJis, Encoding::Utf8}) {
      const bool utf8 = encoding == Encoding::Utf8;
      if (c.in == (utf8 ? In::ShiftJis : In::Utf8)) continue;
      const std::string input = utf8 ? c.input : sjis_of(c.input);
      const std::string expected = crlf(utf8 ? c.expected : sjis_of(c.expected));
      const std::string at = where + (utf8 ? " (UTF-8)" : " (Shift_JIS)");
      std::vector<KeptCode> kept;
      ASSERT_TRUE(parse_kept(c.keep, true, kept));
      const ConversionRules rules = make_rules(args.classes, kept, args.reversed);
      const auto by_library = [&](const std::vector<std::size_t>& cuts) {
        return convert_by_library(input, encoding, args.classes, args.reversed, c.keep, cuts);
      };
      expect_row(encoding, input, expected, by_library, rules,
                 {class_names(args.classes), sjis_of(c.keep), class_names(args.reversed)}, at);
    }
  }
}

TEST(Directions, ListsOfBothWaysAndAClassNamedBothWays) {
  const ClassSet full_default = CLASS_KANA;
  const ClassSet half_default = CLASS_DIGITS | CLASS_LETTERS | CLASS_SYMBOLS | CLASS_YEN;
  const struct {
    std::vector<const char*> options;
    bool ok;
    ClassSet full, half;
  } cases[] = {
      {{}, true, full_default, half_default},
      {{"--to-full=kana", "--to-half=digits,letters,symbols,yen"},
       true,
       full_default,
       half_default},
      {{"--to-half=kana"}, true, 0, CLASS_KANA},
      {{"--to-half=+kana"}, true, 0, half_default | CLASS_KANA},
      {{"--to-full=+digits"}, true, CLASS_KANA | CLASS_DIGITS, half_default & ~CLASS_DIGITS},
      {{"--to-full=-kana"}, true, 0, half_default},
      {{"--to-half=-kana"}, true, full_default, half_default},
      {{"--to-full=+punct,+vu"}, true, CLASS_KANA | CLASS_PUNCT | CLASS_VU, half_default},
      {{"--to-half=kana", "--to-full=-kana"}, true, 0, CLASS_KANA},
      {{"--to-half=+kana", "--to-full=+digits"},
       true,
       CLASS_DIGITS,
       (half_default & ~CLASS_DIGITS) | CLASS_KANA},
      {{"--to-half=+kana", "--convert=-kana"}, true, 0, half_default},
      {{"--convert=-yen", "--to-full=+yen"},
       true,
       CLASS_KANA | CLASS_YEN,
       half_default & ~CLASS_YEN},
      // A class named both ways, in one run: an unknown option.
      {{"--to-full=digits", "--to-half=digits"}, false, 0, 0},
      {{"--to-half=+kana", "--to-full=kana"}, false, 0, 0},
      {{"--to-half=+kana", "--convert=+kana"}, false, 0, 0},
      {{"--convert=digits", "--to-full=+digits"}, false, 0, 0},
      // The lists of --convert: empty, an empty item, an unknown name.
      {{"--to-full="}, false, 0, 0},
      {{"--to-half=kana,"}, false, 0, 0},
      {{"--to-half=katakana"}, false, 0, 0},
      {{"--to-full"}, false, 0, 0},
      {{"--to-wide=kana"}, false, 0, 0},
  };
  for (const auto& c : cases) {
    std::string where;
    for (const char* o : c.options) where += std::string(o) + " ";
    const Arguments args = arguments_of(c.options);
    EXPECT_EQ(!args.unknown, c.ok) << where;
    if (!c.ok) continue;
    EXPECT_EQ(classes_to_full(args), c.full) << where;
    EXPECT_EQ(classes_to_half(args), c.half) << where;
    EXPECT_EQ(args.classes, c.full | c.half) << where;
  }
}

/// The characters one side of a class's table names, each a unit of text
/// (a voiced katakana's pair one unit), in UTF-8: the half-width side where
/// `half`, else the full-width side.
std::vector<std::string> table_side(ClassSet c, bool half) {
  std::vector<std::string> units;
  auto add_sjis = [&units](std::string_view sjis) {
    units.push_back(sjis == "\\" ? std::string("\xC2\xA5")
                                 : reference::cp932_to_utf8(std::string(sjis)));
  };
  auto each = [&](std::string_view table, std::size_t width) {
    for (std::size_t k = 0; k < table.size(); k += width) add_sjis(table.substr(k, width));
  };
  switch (c) {
    case CLASS_KANA:
      each(half ? halfwidth_kana : fullwidth_kana, half ? 1 : 2);
      each(half ? halfwidth_voiced_kana : fullwidth_voiced_kana, 2);
      break;
    case CLASS_PUNCT:
      each(half ? halfwidth_punct : fullwidth_punct, half ? 1 : 2);
      break;
    case CLASS_VU:
      add_sjis(half ? halfwidth_vu : fullwidth_vu);
      break;
    case CLASS_SYMBOLS:
      each(half ? halfwidth_symbols : fullwidth_symbols, half ? 1 : 2);
      break;
    case CLASS_DIGITS:
      for (char d = '0'; d <= '9'; ++d) {
        add_sjis(half ? std::string(1, d) : std::string{'\x82', static_cast<char>(d - '0' + 0x4F)});
      }
      break;
    case CLASS_LETTERS:
      for (int k = 0; k < 26; ++k) {
        add_sjis(half ? std::string(1, static_cast<char>('A' + k))
                      : std::string{'\x82', static_cast<char>(0x60 + k)});
        add_sjis(half ? std::string(1, static_cast<char>('a' + k))
                      : std::string{'\x82', static_cast<char>(0x81 + k)});
      }
      break;
    case CLASS_YEN:
      add_sjis(half ? "\\" : "\x81\x8F");
      break;
    default:
      break;
  }
  return units;
}

TEST(Directions, NarrowingAfterWideningGivesTheTextBackClassByClass) {
  // Random text of the characters both sides of a class's table name, in
  // both encodings, with lines: converted one way and then the other, with
  // that class alone (and vu with kana, whose ｳ it pairs), it comes back.
  // The half-width side widened then narrowed, and the full-width side
  // narrowed then widened; each way changes every unit.
  std::mt19937_64 rng(34);
  for (const ClassName& c : CLASS_NAMES) {
    const ClassSet classes = c.bit == CLASS_VU ? CLASS_VU | CLASS_KANA : c.bit;
    for (const bool from_half : {true, false}) {
      std::vector<std::string> units = table_side(c.bit, from_half);
      if (c.bit == CLASS_VU) {
        const std::vector<std::string> kana = table_side(CLASS_KANA, from_half);
        units.insert(units.end(), kana.begin(), kana.end());
      }
      ASSERT_FALSE(units.empty()) << c.name;
      for (int round = 0; round < 40; ++round) {
        std::string utf8;
        for (int k = static_cast<int>(1 + rng() % 200); k > 0; --k) {
          utf8 += units[rng() % units.size()];
          if (rng() % 16 == 0) utf8 += "\r\n";
        }
        for (const Encoding encoding : {Encoding::ShiftJis, Encoding::Utf8}) {
          const bool is_utf8 = encoding == Encoding::Utf8;
          const std::string text = is_utf8 ? utf8 : sjis_of(utf8);
          // The default way first for the half-width side of kana, punct and
          // vu, and for the full-width side of the others.
          const bool default_first = from_half == ((classes & WIDENING_CLASSES) != 0);
          const ClassSet first = default_first ? 0 : classes;
          const ClassSet second = default_first ? classes : 0;
          const std::string there = convert_by_library(text, encoding, classes, first, "");
          const std::string back = convert_by_library(there, encoding, classes, second, "");
          const std::string where = std::string(c.name) +
                                    (from_half ? " half-width " : " full-width ") +
                                    (is_utf8 ? "UTF-8 " : "Shift_JIS ") + to_hex(text);
          EXPECT_EQ(to_hex(back), to_hex(text)) << where;
          // No unit is left as it was on the way there.
          for (const std::string& unit : units) {
            const std::string u = is_utf8 ? unit : sjis_of(unit);
            EXPECT_NE(convert_by_library(u, encoding, classes, first, ""), u)
                << where << " " << unit;
          }
        }
      }
    }
  }
}

TEST(Directions, WidenedAsciiWaitsForTheReading) {
  // What ASCII becomes depends on the reading: a run that widens it decides
  // the reading with the ASCII text before the first byte above 0x7F, in
  // blocks cut anywhere, rather than let it go on in Shift_JIS before UTF-8
  // text; text of ASCII alone, or with Shift_JIS after it, is Shift_JIS.
  const std::string ascii(3000, 'a');
  const std::string wide_utf8 = [&] {
    std::string w;
    for (std::size_t k = 0; k < ascii.size(); ++k) w += "ａ";
    return w;
  }();
  const std::string wide_sjis = to_sjis(wide_utf8);
  const struct {
    std::string text, expected;
  } cases[] = {
      {ascii + "ｶ", wide_utf8 + "ｶ"},
      {ascii + to_sjis("ｶ"), wide_sjis + to_sjis("ｶ")},
      {ascii, wide_sjis},
      {ascii + "\xC2\xA5", wide_utf8 + "\xC2\xA5"},
  };
  for (const auto& c : cases) {
    for (const std::size_t cut :
         {std::size_t{0}, std::size_t{1}, std::size_t{2999}, std::size_t{3001}}) {
      const std::vector<std::size_t> cuts =
          cut == 0 ? std::vector<std::size_t>{} : std::vector<std::size_t>{cut};
      const std::string got = convert_by_library(c.text, Encoding::ShiftJis, CLASS_LETTERS,
                                                 CLASS_LETTERS, "", cuts, nullptr, true);
      EXPECT_TRUE(got == c.expected)
          << to_hex(c.text.substr(ascii.size())) << " cut at " << cut << ": "
          << to_hex(got.substr(0, 8)) << " ... " << to_hex(got.substr(got.size() - 8));
    }
  }
}

TEST(Directions, TheFinderDecidesTheReadingBeforeWidenedAscii) {
  // A backslash line, then UTF-8 text: in UTF-8 the backslash is no yen sign
  // and stays, so only the katakana's line would change; read as Shift_JIS
  // before the decision, the byte 0x5C would be reported as widening.
  std::string text;
  for (int k = 0; k < 200; ++k) text += "\\\n";
  text += "\xEF\xBD\xB6\n";  // ｶ
  for (const std::size_t cut : {std::size_t{0}, std::size_t{1}, std::size_t{401}}) {
    mojiyose_options o;
    mojiyose_options_init(&o);
    o.reversed = MOJIYOSE_CLASS_YEN;
    mojiyose_finder* f = nullptr;
    ASSERT_EQ(mojiyose_finder_create(&o, nullptr, nullptr, &f), MOJIYOSE_OK);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    ASSERT_EQ(mojiyose_find(f, bytes, cut, 0), MOJIYOSE_OK);
    ASSERT_EQ(mojiyose_find(f, bytes + cut, text.size() - cut, 1), MOJIYOSE_OK);
    EXPECT_EQ(mojiyose_finder_encoding(f), MOJIYOSE_ENCODING_UTF8) << cut;
    EXPECT_EQ(mojiyose_finder_changed_lines(f), 1u) << cut;
    mojiyose_finder_destroy(f);
  }
}

TEST(Directions, TheBoundOfARunThatWidensAsciiInUtf8) {
  // Each ASCII byte becomes three in UTF-8: the output bound says so, and a
  // buffer of that size takes the whole call; a buffer of the old bound, two
  // bytes a byte, is refused with MOJIYOSE_OUTPUT_FULL rather than overrun.
  mojiyose_options o;
  mojiyose_options_init(&o);
  o.encoding = MOJIYOSE_ENCODING_UTF8;
  o.reversed = MOJIYOSE_CLASS_LETTERS;
  o.dos_text = 0;
  mojiyose_converter* c = nullptr;
  ASSERT_EQ(mojiyose_create(&o, &c), MOJIYOSE_OK);
  const std::string text(1000, 'a');
  ASSERT_EQ(mojiyose_output_bound(c, text.size()), 3 * text.size());
  std::vector<uint8_t> out(3 * text.size());
  std::size_t read = 0, written = 0;
  EXPECT_EQ(mojiyose_convert(c, reinterpret_cast<const uint8_t*>(text.data()), text.size(), &read,
                             out.data(), out.size(), &written, 1),
            MOJIYOSE_OK);
  EXPECT_EQ(read, text.size());
  EXPECT_EQ(written, 3 * text.size());
  mojiyose_destroy(c);
  std::vector<uint8_t> small(2 * text.size());
  EXPECT_EQ(mojiyose_convert_buffer(&o, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                    small.data(), small.size(), &written),
            MOJIYOSE_OUTPUT_FULL);
  std::vector<uint8_t> enough(mojiyose_buffer_bound(text.size()));
  EXPECT_EQ(mojiyose_convert_buffer(&o, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                    enough.data(), enough.size(), &written),
            MOJIYOSE_OK);
  EXPECT_EQ(written, 3 * text.size());
}

TEST(Directions, LargeTextsThroughSpansAndPartsWhateverTheGrowth) {
  // Texts of several MiB that grow three times (ASCII widened in UTF-8) and
  // twice (katakana narrowed into pairs), through the spans of the command's
  // calls with threads, so that blocks are split into parts: the same bytes
  // as the reference.
  std::string ascii_text, kana_text;
  while (ascii_text.size() < 3 * 1024 * 1024) ascii_text += "The 24 symbols (and digits): 0-9!\r\n";
  while (kana_text.size() < 3 * 1024 * 1024) kana_text += "ガイドブック、データ。パソコン\r\n";
  const struct {
    const std::string* text;
    ClassSet reversed;
  } cases[] = {{&ascii_text, CLASS_DIGITS | CLASS_LETTERS | CLASS_SYMBOLS},
               {&kana_text, CLASS_KANA | CLASS_PUNCT}};
  for (const auto& c : cases) {
    const ClassSet classes = DEFAULT_CLASSES | (c.reversed & CLASS_PUNCT);
    const reference::Options options{class_names(classes), "", class_names(c.reversed)};
    const std::string want = reference::convert_file_utf8(*c.text, options).bytes;
    mojiyose_options o;
    mojiyose_options_init(&o);
    o.encoding = MOJIYOSE_ENCODING_UTF8;
    o.classes = classes;
    o.reversed = c.reversed;
    o.threads = 4;
    o.spans = 1;
    mojiyose_converter* converter = nullptr;
    ASSERT_EQ(mojiyose_create(&o, &converter), MOJIYOSE_OK);
    std::string got;
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text->data());
    std::size_t done = 0;
    while (true) {
      const std::size_t n = std::min<std::size_t>(c.text->size() - done, 700 * 1024);
      const bool last = done + n == c.text->size();
      std::size_t read = 0;
      const mojiyose_span* spans = nullptr;
      std::size_t count = 0;
      const mojiyose_status s =
          mojiyose_convert_spans(converter, bytes + done, n, &read, &spans, &count, last ? 1 : 0);
      ASSERT_GE(s, 0);
      for (std::size_t k = 0; k < count; ++k) {
        got.append(static_cast<const char*>(spans[k].data), spans[k].size);
      }
      done += read;
      if (last && read == n && s == MOJIYOSE_OK) break;
    }
    mojiyose_destroy(converter);
    EXPECT_TRUE(got == want) << class_names(c.reversed)[0] << ": " << got.size() << " bytes, "
                             << want.size() << " wanted";
  }
}

}  // namespace
}  // namespace mojiyose
