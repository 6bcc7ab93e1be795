// The classes of conversion (--convert), the kept characters (--keep) and the
// check mode (--check), end to end: every form of the command, both
// encodings, the keep list typed in either, and the check mode's report, its
// exit status and its files left alone.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>

#include "e2e_support.h"

namespace {

using namespace e2e;

/// Text with a character of every class, in UTF-8.
const std::string UTF8_TEXT = "ｶﾞｲﾄﾞ ｳﾞ １２ ＡＢ （ｘ）　￥１００ ｢ﾀﾜｰ｣｡\r\n漢字 ｱ\r\n";

/// The reference's options for a --convert= value.
reference::Options options_of(const std::vector<std::string>& classes, const std::string& keep) {
  // The fields not set here keep the reference's defaults. The keep list goes in as Shift_JIS
  // bytes whichever encoding the text has, as the Keep test below passes it.
  reference::Options o;
  o.classes = classes;
  o.keep = keep;
  return o;
}

// Pairs an option as typed with the reference settings it must equal. The two are written out
// separately, so the tool's parsing of the option is tested against a list made by hand.
struct ClassRun {
  std::string option;
  reference::Options options;
};

// A bare list replaces the default five classes, while names with + or - edit them. So
// -kana,+vu,+punct starts from kana, digits, letters, symbols and yen, drops the first and adds
// two, giving digits, letters, symbols, yen, vu and punct.
std::vector<ClassRun> class_runs() {
  const std::vector<std::string> all = {"kana", "digits", "letters", "symbols", "yen"};
  return {
      {"--convert=kana,digits", options_of({"kana", "digits"}, "")},
      {"--convert=+punct",
       options_of({"kana", "digits", "letters", "symbols", "yen", "punct"}, "")},
      {"--convert=-yen", options_of({"kana", "digits", "letters", "symbols"}, "")},
      {"--convert=vu", options_of({"vu"}, "")},
      {"--convert=-kana,+vu,+punct",
       options_of({"digits", "letters", "symbols", "yen", "vu", "punct"}, "")},
  };
}

// Runs each option through four forms of the command, for the text in Shift_JIS and in UTF-8, and
// compares the bytes with those of the reference converter.
TEST(Classes, EveryFormInBothEncodings) {
  for (const bool utf8 : {false, true}) {
    const std::string text = utf8 ? UTF8_TEXT : to_sjis(UTF8_TEXT);
    for (const ClassRun& run : class_runs()) {
      const std::string want = utf8 ? reference::convert_file_utf8(text, run.options).bytes
                                    : reference::convert_file(text, run.options).bytes;
      // Guards the test itself: if an option gave the default result for this text, a tool that
      // ignored --convert would pass. A new option in class_runs therefore needs a character in
      // UTF8_TEXT that it treats differently from the default.
      ASSERT_NE(want, utf8 ? reference::convert_file_utf8(text).bytes
                           : reference::convert_file(text).bytes)
          << run.option;
      const std::string where = run.option + (utf8 ? " (UTF-8)" : " (Shift_JIS)");
      TempDir dir;
      // Two names.
      write_file(dir / "in.txt", text);
      // The option stands before the names here and after them in the next two runs, so its
      // position is covered too.
      tool::Result r = tool::run({run.option, "in.txt", "out.txt"}, {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << where;
      // Compared as hex so that a failure prints readable bytes, even for Shift_JIS.
      EXPECT_EQ(to_hex(read_file(dir / "out.txt")), to_hex(want)) << where;
      // With a second name given, the input must stay as it was; only the one-name form rewrites
      // it.
      EXPECT_EQ(read_file(dir / "in.txt"), text) << where;
      // Overwrite.
      r = tool::run({"in.txt", run.option}, {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_EQ(to_hex(read_file(dir / "in.txt")), to_hex(want)) << where;
      // The filter: standard input to standard output, a file to standard output.
      tool::Options piped{dir.path()};
      piped.stdin_piped = true;
      piped.stdin_bytes = text;
      r = tool::run({"-", run.option}, piped);
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_TRUE(same_bytes(r.out, want)) << where;
      // The overwrite run left converted text in in.txt, so the original is put back before the
      // file is read again.
      write_file(dir / "in.txt", text);
      r = tool::run({"-q", run.option, "in.txt", "-"}, {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << where;
      // Standard output must hold the converted bytes and nothing else, so no console text may be
      // mixed in.
      EXPECT_TRUE(same_bytes(r.out, want)) << where;
    }
  }
}

TEST(Classes, TheDefaultListIsTheDefault) {
  // The five classes named, in any order, and a list that adds and takes the
  // same class, convert as no option does: the same bytes and the same console.
  for (const bool utf8 : {false, true}) {
    const std::string text = utf8 ? UTF8_TEXT : to_sjis(UTF8_TEXT);
    TempDir dir;
    write_file(dir / "in.txt", text);
    // The baseline: both the console output and the file of a run with no option. Each run below
    // writes over the same out.txt, which is why its bytes are saved first.
    const tool::Result plain = tool::run({"in.txt", "out.txt"}, {dir.path()});
    ASSERT_EQ(plain.exit_code, 0);
    const std::string plain_bytes = read_file(dir / "out.txt");
    // Adding vu and then taking it away leaves the five defaults, and --keep=a names a character
    // the text does not contain, so neither can alter the result.
    for (const char* option :
         {"--convert=yen,symbols,letters,digits,kana", "--convert=+vu,-vu", "--keep=a"}) {
      const tool::Result r = tool::run({option, "in.txt", "out.txt"}, {dir.path()});
      EXPECT_EQ(r.exit_code, 0) << option;
      EXPECT_TRUE(same_bytes(r.out, plain.out)) << option;
      EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), plain_bytes)) << option;
    }
  }
}

TEST(Classes, AnUnknownClassOrABadKeepListIsAnUnknownOption) {
  // Without check mode the whole refusal goes to standard output in Shift_JIS: banner, message,
  // then help.
  const std::string unknown =
      expected::banner() + expected::sjis_console("オプションが違います\n") + expected::help();
  // Refused are an empty list, an empty name after a trailing comma, a name in capitals, an option
  // lacking its value, and a list with one bad name among good ones. --check=1 does not turn check
  // mode on: it ends with status 1 like the rest, not with check mode's 2.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--convert=bogus", "in.txt"},
           {"--convert=", "in.txt"},
           {"--convert=kana,", "in.txt"},
           {"--convert=KANA", "in.txt"},
           {"--convert", "in.txt"},
           {"--convert=+punct,-bogus", "in.txt"},
           {"--keep", "in.txt"},
           {"--check=1", "in.txt"},
       }) {
    TempDir dir;
    write_file(dir / "in.txt", to_sjis("ｱ\n"));
    const tool::Result r = tool::run(args, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_TRUE(same_bytes(r.out, unknown)) << args[0];
    EXPECT_EQ(read_file(dir / "in.txt"), to_sjis("ｱ\n")) << args[0];
    // No output or temporary file may be left behind by a refused command.
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"})) << args[0];
  }
}

TEST(Keep, TypedInTheLocalesEncodingAppliesToEitherText) {
  // ｷ, Ａ and ￥ kept: in UTF-8 under a UTF-8 locale, in Shift_JIS under another.
  struct Typed {
    std::string locale;
    std::string keep;
  };
  std::vector<Typed> typed = {{"LC_ALL=C.UTF-8", "--keep=ｷＡ￥"}};
  // Wine turns the arguments into UTF-16 from the locale's encoding: the
  // Windows build is given UTF-8 alone.
  if (!tool::testing_windows_build()) typed.push_back({"LC_ALL=C", "--keep=" + to_sjis("ｷＡ￥")});
  // One set of reference options serves every pairing of locale and text: the locale decides how
  // the typed list is read, not which characters it names.
  const reference::Options kept =
      options_of({"kana", "digits", "letters", "symbols", "yen"}, to_sjis("ｷＡ￥"));
  for (const Typed& t : typed) {
    for (const bool utf8 : {false, true}) {
      // The added tail puts kept characters beside others of their own class. ｷﾞｸ must become ｷﾞク,
      // the kept ｷ holding on to its sound mark while ｸ is converted, and Ａａ must become Ａa.
      const std::string text =
          utf8 ? UTF8_TEXT + "ｷﾞｸ Ａａ ￥" : to_sjis(UTF8_TEXT + "ｷﾞｸ Ａａ ￥");
      const std::string want = utf8 ? reference::convert_file_utf8(text, kept).bytes
                                    : reference::convert_file(text, kept).bytes;
      TempDir dir;
      write_file(dir / "in.txt", text);
      tool::Options o{dir.path()};
      // The locale must be set for each run, since it settles the encoding in which the --keep
      // bytes are read.
      o.env = {t.locale};
      const tool::Result r = tool::run({t.keep, "in.txt", "out.txt"}, o);
      EXPECT_EQ(r.exit_code, 0) << t.locale;
      EXPECT_EQ(to_hex(read_file(dir / "out.txt")), to_hex(want)) << t.locale;
      const std::string shown = read_file(dir / "out.txt");
      // These two checks do not depend on the reference: they would fail even if it and the tool
      // made the same mistake about a kept character.
      EXPECT_NE(shown.find(utf8 ? std::string("ｷﾞク") : to_sjis("ｷﾞク")), std::string::npos);
      EXPECT_NE(shown.find(utf8 ? std::string("Ａa ￥") : to_sjis("Ａa ￥")), std::string::npos);
    }
  }
}

TEST(Keep, ABadlyFormedListInTheLocalesEncodingIsAnUnknownOption) {
  SKIP_ON_WINDOWS_BUILD("the arguments reach it as UTF-16");
  TempDir dir;
  write_file(dir / "in.txt", to_sjis("ｱ\n"));
  tool::Options o{dir.path()};
  o.env = {"LC_ALL=C.UTF-8"};
  // ｷ in Shift_JIS is not UTF-8.
  tool::Result r = tool::run({"--keep=\xB7", "in.txt"}, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "in.txt"), to_sjis("ｱ\n"));
  // Refused with the command line, before any file is opened.
  EXPECT_NE(r.err.find("mojiyose: invalid value '\xB7' for --keep\n"), std::string::npos) << r.err;
  // In this locale the list is read as Shift_JIS, where the byte used above is a whole character,
  // so another malformed byte is needed.
  o.env = {"LC_ALL=C"};
  // A lead byte with nothing after it.
  r = tool::run({"--keep=\x82", "in.txt"}, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "in.txt"), to_sjis("ｱ\n"));
  EXPECT_NE(r.err.find("mojiyose: invalid value '\x82' for --keep\n"), std::string::npos) << r.err;
}

/// The report's encoding: UTF-8 under a UTF-8 locale; the Windows build
/// writes a redirected stream in code page 932.
std::string reported(const std::string& utf8) {
  // Applies to the characters quoted in a report; the rest of a report line is ASCII and the same
  // in either encoding.
  return tool::testing_windows_build() ? to_sjis(utf8) : utf8;
}

// Fixes the locale so that the expected reports do not depend on the environment the tests are
// started from.
tool::Options check_options(const std::string& dir) {
  tool::Options o{dir};
  o.env = {"LC_ALL=C.UTF-8"};
  return o;
}

// The text holds full-width kanji and kana and plain ASCII, none of which is converted. The
// summary goes to standard output and the banner to standard error, so the report can be
// redirected alone.
TEST(Check, ACleanFileIsTheSummaryAloneAndStatusZero) {
  TempDir dir;
  const std::string text = to_sjis("漢字とかなの文\r\nabc\r\n");
  write_file(dir / "clean.txt", text);
  const tool::Result r = tool::run({"--check", "clean.txt"}, check_options(dir.path()));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "clean.txt: nothing would change\n");
  EXPECT_TRUE(same_bytes(r.err, expected::banner(expected::under_locale(true))));
  EXPECT_EQ(read_file(dir / "clean.txt"), text);
  EXPECT_EQ(tool::list_dir(dir.path()), only({"clean.txt"}));
}

TEST(Check, ChangesAreReportedByLineAndColumnInBothEncodings) {
  const std::string text = "ok\r\n漢字 ｶﾞｲﾄﾞ １\r\nabc\r\n\r\n（ｘ）\r\nｰ｡\r\n";
  const std::string report = "f.txt:2:4: " + reported("ｶﾞ") + "\nf.txt:5:1: " + reported("（") +
                             "\nf.txt: 2 lines would change\n";
  for (const bool utf8 : {false, true}) {
    TempDir dir;
    const std::string bytes = utf8 ? text : to_sjis(text);
    write_file(dir / "f.txt", bytes);
    const tool::Result r = tool::run({"--check", "f.txt"}, check_options(dir.path()));
    EXPECT_EQ(r.exit_code, 1) << utf8;
    EXPECT_EQ(to_hex(r.out), to_hex(report)) << utf8;
    EXPECT_EQ(read_file(dir / "f.txt"), bytes);
    EXPECT_EQ(tool::list_dir(dir.path()), only({"f.txt"}));
  }
}

TEST(Check, HonoursConvertKeepAndEncoding) {
  TempDir dir;
  const std::string text = "ｶ １\r\nﾀﾜｰ\r\nＡ\r\n";
  write_file(dir / "f.txt", text);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--check", "--convert=digits", "f.txt"},
       1,
       "f.txt:1:3: " + reported("１") + "\nf.txt: 1 line would change\n"},
      {{"--check", "--convert=-kana,-digits,-letters", "f.txt"},
       0,
       "f.txt: nothing would change\n"},
      {{"--check", "--convert=punct", "f.txt"},
       1,
       "f.txt:2:3: " + reported("ｰ") + "\nf.txt: 1 line would change\n"},
      {{"--check", "--keep=ｶ１Ａ", "f.txt"},
       1,
       "f.txt:2:1: " + reported("ﾀ") + "\nf.txt: 1 line would change\n"},
      // The reading chosen; read as Shift_JIS, the UTF-8 of ｶ is a lead byte,
      // its second byte and the katakana ｶ.
      {{"--check", "--encoding=utf-8", "--convert=letters", "f.txt"},
       1,
       "f.txt:3:1: " + reported("Ａ") + "\nf.txt: 1 line would change\n"},
      {{"--check", "--encoding=shift_jis", "--convert=kana", "f.txt"},
       1,
       "f.txt:1:2: " + reported("ｶ") + "\nf.txt:2:5: " + reported("ｽ") +
           "\nf.txt: 2 lines would change\n"},
  };
  for (const auto& c : cases) {
    const tool::Result r = tool::run(c.args, check_options(dir.path()));
    // The second argument labels a failure, so each case needs at least two.
    EXPECT_EQ(r.exit_code, c.status) << c.args[1];
    EXPECT_EQ(to_hex(r.out), to_hex(c.out)) << c.args[1];
  }
  // One look at the end is enough: all the cases share this file, and a write by any of them would
  // show here.
  EXPECT_EQ(read_file(dir / "f.txt"), text);
}

TEST(Check, SeveralFilesAnUnreadableOneAndStandardInput) {
  TempDir dir;
  write_file(dir / "a.txt", "plain\r\n");
  write_file(dir / "b.txt", to_sjis("ｱ\n"));
  // A directory exists but cannot be read as a file, a different failure from a missing name.
  ASSERT_EQ(::mkdir((dir.path() + "/d").c_str(), 0755), 0);
  tool::Options o = check_options(dir.path());
  o.stdin_piped = true;
  // UTF-8 input, while b.txt is Shift_JIS: one run must read each input in its own encoding.
  o.stdin_bytes = "x\nＡ\n";
  // The files after an unreadable one are still checked; status 2 wins.
  const tool::Result r = tool::run({"--check", "a.txt", "missing.txt", "b.txt", "d", "-"}, o);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(to_hex(r.out), to_hex("a.txt: nothing would change\n"
                                  "missing.txt: cannot be read\n"
                                  "b.txt:1:1: " +
                                  reported("ｱ") +
                                  "\n"
                                  "b.txt: 1 line would change\n"
                                  "d: cannot be read\n"
                                  "-:2:1: " +
                                  reported("Ａ") +
                                  "\n"
                                  "-: 1 line would change\n"));
  // Without the unreadable ones: 1, something would change.
  const tool::Result changed = tool::run({"--check", "a.txt", "b.txt"}, check_options(dir.path()));
  EXPECT_EQ(changed.exit_code, 1);
  // A file named twice is checked and reported twice.
  const tool::Result clean = tool::run({"--check", "a.txt", "a.txt"}, check_options(dir.path()));
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.out, "a.txt: nothing would change\na.txt: nothing would change\n");
  EXPECT_EQ(tool::list_dir(dir.path()), only({"a.txt", "b.txt", "d"}));
}

// In check mode a bad command line gives 2, since 1 already means that something would change. The
// console text moves to standard error, leaving standard output empty.
TEST(Check, AWrongCommandLineIsTrouble) {
  TempDir dir;
  write_file(dir / "a.txt", "plain\n");
  const expected::Encoding shown = expected::under_locale(true);
  tool::Result r = tool::run({"--check"}, check_options(dir.path()));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(same_bytes(r.err, expected::banner(shown) +
                                    expected::console("引数の数が違います\n", shown) +
                                    expected::usage_diagnostic("missing file operand")));
  r = tool::run({"--check", "--convert=bogus", "a.txt"}, check_options(dir.path()));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(same_bytes(
      r.err, expected::banner(shown) + expected::console("オプションが違います\n", shown) +
                 expected::help(shown) +
                 expected::usage_diagnostic("invalid value 'bogus' for --convert")));
}

TEST(Check, TheReportInShiftJisOutsideAUtf8Locale) {
  SKIP_ON_WINDOWS_BUILD("the locale");
  TempDir dir;
  // The file is UTF-8 but the report must be Shift_JIS: the report's encoding follows the locale,
  // not the file.
  write_file(dir / "u.txt", "漢 ｶﾞ\n");
  tool::Options o{dir.path()};
  o.env = {"LC_ALL=C"};
  const tool::Result r = tool::run({"--check", "u.txt"}, o);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(to_hex(r.out),
            to_hex("u.txt:1:3: " + to_sjis("ｶﾞ") + "\nu.txt: 1 line would change\n"));
}

TEST(Check, TheConsoleNeverEntersAFileChecked) {
  TempDir dir;
  write_file(dir / "f.txt", to_sjis("ｱ\n"));
  // Standard error is appended to the very file being checked, so a banner written there would
  // alter it. It must be >> and not >, because the shell would empty the file before the tool
  // started.
  const std::string command = "cd '" + dir.path() + "' && " + tool::shell_command() +
                              " --check f.txt 2>> f.txt > report.txt";
  EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 1);
  EXPECT_EQ(read_file(dir / "f.txt"), to_sjis("ｱ\n"));
}

TEST(Check, AReportThatCannotBeWrittenIsNotKeptInMemory) {
  // Every line of a file of 4 MB would be reported (a report of 40 MB): once
  // standard output has failed, the rest is made and dropped, not gathered.
  SKIP_ON_WINDOWS_BUILD("/dev/full");
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine: the peak is not the run's";
#endif
  if (tool::testing_under_emulator()) {
    GTEST_SKIP() << "under an emulator the run's peak memory holds the emulator's own";
  }
  TempDir dir;
  std::string text;
  while (text.size() < 4 * 1024 * 1024) text += to_sjis("ｱ\n");
  write_file(dir / "a.txt", text);
  tool::Options o = check_options(dir.path());
  // Writes to /dev/full fail for lack of space, so the report is refused however short it is.
  o.stdout_kind = tool::Options::Stdout::DevFull;
  const tool::Result r = tool::run({"--check", "a.txt"}, o);
  EXPECT_EQ(r.exit_code, 2);
  // The largest child this test has waited for: the run.
  rusage usage{};
  // The figure is the highest among all children waited for by this process, so a larger run made
  // earlier in the same process would count too.
  ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
  // Linux gives ru_maxrss in KiB, so the limit is 40 MiB: room for the 4 MB file, but not for the
  // gathered report as well.
  EXPECT_LT(usage.ru_maxrss, 40 * 1024) << "KiB";
}

TEST(Check, AFullStandardOutputIsTrouble) {
  SKIP_ON_WINDOWS_BUILD("/dev/full");
  TempDir dir;
  write_file(dir / "a.txt", to_sjis("ｱ\n"));
  tool::Options o = check_options(dir.path());
  o.stdout_kind = tool::Options::Stdout::DevFull;
  const tool::Result r = tool::run({"--check", "a.txt"}, o);
  // The change found in a.txt would give 1 by itself; the report that could not be written raises
  // it to 2.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(read_file(dir / "a.txt"), to_sjis("ｱ\n"));
}

}  // namespace
