// Each class in either direction (--to-full, --to-half), end to end: every
// form of the command with both options in both encodings, the check mode
// by the same options, a class given both ways refused with nothing written,
// the bank-transfer name field, and the inverse of the sample.

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;
using testing_sjis::sjis_of;

/// Text with characters of every class in both widths, in UTF-8.
const std::string UTF8_TEXT =
    "ｶﾞｲﾄﾞ ガイドブック ヴァー。「ｰ」 ｳﾞ\r\n１２ 12 ＡＢ ab （ｘ） (x)\r\n"
    "￥１００ ¥100 漢字\r\n";

/// The check's summary of `name` holding `text`: the lines the reference
/// changes, read as the conversion reads them (CRs dropped).
std::string summary(const std::string& name, const std::string& text,
                    const reference::Options& options, bool utf8) {
  std::string read;
  for (const char c : text) {
    if (c != '\r') read.push_back(c);
  }
  int lines = 0;
  for (std::size_t from = 0; from < read.size();) {
    std::size_t end = read.find('\n', from);
    if (end == std::string::npos) end = read.size();
    const std::string line = read.substr(from, end - from);
    const std::string converted =
        utf8 ? reference::convert_utf8(line, options) : reference::convert(line, options);
    lines += converted != line;
    from = end + 1;
  }
  if (lines == 0) return name + ": nothing would change\n";
  return name + ": " + std::to_string(lines) + (lines == 1 ? " line" : " lines") +
         " would change\n";
}

struct DirectionRun {
  std::vector<std::string> args;
  std::vector<std::string> classes;
  std::vector<std::string> reversed;
};

std::vector<DirectionRun> direction_runs() {
  const std::vector<std::string> all = {"kana", "digits", "letters", "symbols",
                                        "yen",  "punct",  "vu"};
  return {
      {{"--to-half=+kana"}, {"kana", "digits", "letters", "symbols", "yen"}, {"kana"}},
      {{"--to-full=+digits,+letters,+symbols,+yen"},
       {"kana", "digits", "letters", "symbols", "yen"},
       {"digits", "letters", "symbols", "yen"}},
      {{"--to-half=kana,punct,vu", "--to-full=digits,letters,symbols,yen"}, all, all},
      {{"--to-full=+punct", "--to-half=+vu"},
       {"kana", "digits", "letters", "symbols", "yen", "punct", "vu"},
       {"vu"}},
      // A list without a sign names the classes of that way alone: the other
      // way keeps its own.
      {{"--to-full=letters", "--keep=b"}, {"letters", "digits", "symbols", "yen"}, {"letters"}},
  };
}

TEST(Directions, EveryFormWithBothOptionsInBothEncodings) {
  for (const bool utf8 : {false, true}) {
    const std::string text = utf8 ? UTF8_TEXT : sjis_of(UTF8_TEXT);
    for (const DirectionRun& run : direction_runs()) {
      reference::Options options;
      options.classes = run.classes;
      options.reversed = run.reversed;
      for (const std::string& a : run.args) {
        if (a.rfind("--keep=", 0) == 0) options.keep = a.substr(7);
      }
      const std::string want = utf8 ? reference::convert_file_utf8(text, options).bytes
                                    : reference::convert_file(text, options).bytes;
      std::string where;
      for (const std::string& a : run.args) where += a + " ";
      where += utf8 ? "(UTF-8)" : "(Shift_JIS)";
      ASSERT_NE(want, utf8 ? reference::convert_file_utf8(text).bytes
                           : reference::convert_file(text).bytes)
          << where;
      auto with = [&run](std::vector<std::string> names) {
        std::vector<std::string> args = run.args;
        args.insert(args.end(), names.begin(), names.end());
        return args;
      };
      TempDir dir;
      // Two names.
      write_file(dir / "in.txt", text);
      tool::Result r = tool::run(with({"in.txt", "out.txt"}), {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_EQ(to_hex(read_file(dir / "out.txt")), to_hex(want)) << where;
      EXPECT_EQ(read_file(dir / "in.txt"), text) << where;
      // The check mode: the lines the conversion changes, of the text and of
      // its result (which changes again only where a class widens the katakana
      // and vu narrows ヴ: ｳﾞ becomes ウﾞ).
      r = tool::run(with({"--check", "in.txt", "out.txt"}), {dir.path()});
      EXPECT_EQ(r.exit_code, 1) << where;
      EXPECT_NE(r.out.find(summary("in.txt", text, options, utf8)), std::string::npos)
          << where << "\n"
          << r.out;
      EXPECT_NE(r.out.find(summary("out.txt", want, options, utf8)), std::string::npos)
          << where << "\n"
          << r.out;
      // Overwrite.
      r = tool::run(with({"in.txt"}), {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_EQ(to_hex(read_file(dir / "in.txt")), to_hex(want)) << where;
      // The filters: standard input to standard output, a file to standard output.
      tool::Options piped{dir.path()};
      piped.stdin_piped = true;
      piped.stdin_bytes = text;
      r = tool::run(with({"-"}), piped);
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_TRUE(same_bytes(r.out, want)) << where;
      write_file(dir / "in.txt", text);
      r = tool::run(with({"-q", "in.txt", "-"}), {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_TRUE(same_bytes(r.out, want)) << where;
      // The reading chosen gives the same.
      r = tool::run(with({"-q", utf8 ? "--encoding=utf-8" : "--encoding=shift_jis", "in.txt", "-"}),
                    {dir.path()});
      EXPECT_TRUE(same_bytes(r.out, want)) << where;
    }
  }
}

TEST(Directions, AClassGivenBothWaysIsAnUnknownOptionAndNothingIsWritten) {
  const std::string unknown =
      expected::banner() + expected::sjis_console("オプションが違います\n") + expected::help();
  for (const std::vector<std::string>& given : std::vector<std::vector<std::string>>{
           {"--to-full=digits", "--to-half=digits"},
           {"--to-half=+kana", "--to-full=kana,digits"},
           {"--to-half=+kana", "--convert=+kana"},
           {"--convert=digits", "--to-full=+digits"},
           {"--to-full=", "x"},
           {"--to-half=kana,,vu", "x"},
           {"--to-half=Kana", "x"},
           {"--to-full", "x"},
       }) {
    TempDir dir;
    const std::string text = to_sjis("ガＡ1\n");
    write_file(dir / "in.txt", text);
    const tool::Result r = tool::run({given[0], given[1], "in.txt", "out.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << given[0] << " " << given[1];
    EXPECT_TRUE(same_bytes(r.out, unknown)) << given[0] << " " << given[1];
    EXPECT_EQ(read_file(dir / "in.txt"), text);
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
  }
}

TEST(Directions, TheBankTransferNameField) {
  // Half-width katakana, upper-case letters, digits and a few symbols: the
  // katakana to half width, with the rest of the default. The LF form is the
  // README's example: UTF-8 keeps its line end, Shift_JIS is DOS text.
  struct Case {
    const char* field;
    bool utf8;
    const char* want;
  };
  const Case cases[] = {
      {"カ）ガイドブック　ＡＢ１\r\n", false, "ｶ)ｶﾞｲﾄﾞﾌﾞｯｸ AB1\r\n"},
      {"カ）ガイドブック　ＡＢ１\r\n", true, "ｶ)ｶﾞｲﾄﾞﾌﾞｯｸ AB1\r\n"},
      {"カ）ガイドブック　ＡＢ１\n", false, "ｶ)ｶﾞｲﾄﾞﾌﾞｯｸ AB1\r\n"},
      {"カ）ガイドブック　ＡＢ１\n", true, "ｶ)ｶﾞｲﾄﾞﾌﾞｯｸ AB1\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir / "in.txt", c.utf8 ? c.field : to_sjis(c.field));
    const tool::Result r = tool::run({"-q", "--to-half=+kana", "in.txt", "-"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << c.field << c.utf8;
    EXPECT_EQ(to_hex(r.out), to_hex(c.utf8 ? c.want : to_sjis(c.want))) << c.field << c.utf8;
  }
}

TEST(Directions, TheInverseOfTheSample) {
  // The sample's result, each class the other way: the sample's own text but
  // where it mixed the widths (the ASCII name and spaces become full width),
  // and the default way again gives the result back.
  const std::string sample = read_file(std::string(MOJIYOSE_SOURCE_DIR) + "/sample/sample.txt");
  const std::string result =
      read_file(std::string(MOJIYOSE_SOURCE_DIR) + "/sample/sample.expected.txt");
  const std::string inverse =
      read_file(std::string(MOJIYOSE_SOURCE_DIR) + "/sample/sample.inverse.txt");
  TempDir dir;
  write_file(dir / "result.txt", result);
  tool::Result r = tool::run(
      {"-q", "--to-half=kana", "--to-full=digits,letters,symbols,yen", "result.txt", "inverse.txt"},
      {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(to_hex(read_file(dir / "inverse.txt")), to_hex(inverse));
  // Its lines but the first and last are the sample's lines.
  const auto line = [](const std::string& text, int k) {
    std::size_t from = 0;
    for (; k > 0; --k) from = text.find('\n', from) + 1;
    return text.substr(from, text.find('\n', from) - from);
  };
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(to_hex(line(inverse, k)), to_hex(line(sample, k))) << k;
  r = tool::run({"-q", "inverse.txt", "back.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(to_hex(read_file(dir / "back.txt")), to_hex(result));
}

}  // namespace
