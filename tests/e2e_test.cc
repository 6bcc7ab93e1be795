// The command end to end: the forms, the console, text mode and the conversion,
// run as a user runs it, in a directory of its own.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "e2e_support.h"
#include "reference_converter.h"

namespace {

using namespace e2e;

TEST(Console, NoArgumentsShowsTheHelpScreen) {
  TempDir dir;
  const tool::Result r = tool::run({}, {dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(same_bytes(r.out, expected::banner() + expected::help()));
  EXPECT_TRUE(tool::list_dir(dir.path()).empty());
}

TEST(Console, WrongArgumentCount) {
  TempDir dir;
  // The file exists, so the refusal can come from the number of names alone and not from an input
  // that fails to open. The listing at the end shows that neither b nor c was made.
  write_file(dir / "a", "x");
  const tool::Result r = tool::run({"a", "b", "c"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(
      same_bytes(r.out, expected::banner() + expected::sjis_console("引数の数が違います\n")));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"a"}));
}

TEST(Console, MissingOrDirectoryInputCreatesNothing) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string message =
      expected::banner() + expected::sjis_console("入力ファイルがオープンできません\n");
  // Both forms run against a name that does not exist and against a directory, and all four give
  // the same message. The listing is checked after each run, so an out.txt left by one case is
  // caught before the next one starts.
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"missing.txt"}, {"missing.txt", "out.txt"}, {"sub"}, {"sub", "out.txt"}}) {
    const tool::Result r = tool::run(args, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_TRUE(same_bytes(r.out, message)) << args[0];
    EXPECT_EQ(tool::list_dir(dir.path()), only({"sub"})) << args[0];
  }
}

TEST(Console, OnATerminalTheBytesAreTheSame) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal");
  TempDir dir;
  std::string text;
  // Each line is three bytes in Shift_JIS, B1 0D 0A, and a mark stands for a piece that ends at a
  // line end. 3000 short lines therefore give 3000 marks.
  for (int i = 0; i < 3000; ++i) text += "ｱ\r\n";
  write_file(dir / "in.txt", to_sjis(text));
  const tool::Result piped = tool::run({"in.txt", "p.txt"}, {dir.path()});
  tool::Options on_terminal{dir.path()};
  on_terminal.terminal = true;
  // A terminal whose locale is not UTF-8 gets the Shift_JIS bytes.
  on_terminal.env = {"LANG=C", "LC_ALL=C"};
  // The second run writes to another name so that both outputs survive for the last comparison.
  // The console text includes the output name, which is why each run has its own expected text.
  const tool::Result shown = tool::run({"--progress=marks", "in.txt", "t.txt"}, on_terminal);
  EXPECT_EQ(shown.exit_code, 0);
  EXPECT_TRUE(same_bytes(shown.out, expected::success("in.txt", "t.txt", 3000)));
  EXPECT_TRUE(same_bytes(piped.out, expected::success("in.txt", "p.txt", 3000)));
  EXPECT_TRUE(same_bytes(read_file(dir / "t.txt"), read_file(dir / "p.txt")));
}

// Under a UTF-8 locale the console is the same text in UTF-8, names as the
// bytes given, on a terminal and redirected alike; every other locale gets
// Shift_JIS bytes, wherever the console goes.
TEST(Console, TheLocaleDecidesTheEncodingOnEveryStream) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal and the POSIX locale");
  using expected::Encoding;
  // The rows follow the POSIX order: LC_ALL wins over LC_CTYPE, which wins over LANG, and an empty
  // value counts as not set. In the third row LC_ALL is empty, so LC_CTYPE=C.UTF-8 decides
  // although LANG is C. Each row that is not empty lists LC_ALL last, because the failure message
  // below picks it by its index.
  const struct {
    std::vector<std::string> env;
    Encoding shown;
  } cases[] = {
      {{"LANG=C", "LC_CTYPE=", "LC_ALL=C.UTF-8"}, Encoding::Utf8},
      {{"LANG=C.UTF-8", "LC_CTYPE=", "LC_ALL="}, Encoding::Utf8},
      {{"LANG=C", "LC_CTYPE=C.UTF-8", "LC_ALL="}, Encoding::Utf8},
      {{"LANG=C", "LC_CTYPE=", "LC_ALL=C"}, Encoding::ShiftJis},
      {{"LANG=C.UTF-8", "LC_CTYPE=", "LC_ALL=POSIX"}, Encoding::ShiftJis},
      // A locale that is not installed is no UTF-8 locale, whatever its name says.
      {{"LANG=C", "LC_CTYPE=", "LC_ALL=xx_XX.UTF-8"}, Encoding::ShiftJis},
      // Nor is none at all.
      {{}, Encoding::ShiftJis},
  };
  TempDir dir;
  const std::string name = to_sjis("メモ.txt");
  // This input gives 4 marks: one for each of the two short lines, then two for the 5000 bytes
  // without a line end, which are cut into 4095 and 905.
  const std::string text = to_sjis("ｶﾞｲﾄﾞ\r\n１２３\r\n") + std::string(5000, 'x');
  for (const auto& c : cases) {
    for (const bool terminal : {true, false}) {
      // The row without variables has no third entry, so it must be told apart before `env[2]` is
      // read.
      const std::string where = (c.env.empty() ? std::string("no locale") : c.env[2]) +
                                (terminal ? " terminal" : " pipe");
      tool::Options options{dir.path()};
      options.terminal = terminal;
      options.env = c.env;
      write_file(dir / name, text);
      const tool::Result r = tool::run({"--progress=marks", name, "out.txt"}, options);
      EXPECT_EQ(r.exit_code, 0) << where;
      EXPECT_TRUE(same_bytes(r.out, expected::success(name, "out.txt", 4, c.shown))) << where;
      EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), converted(text))) << where;
      const tool::Result help = tool::run({}, options);
      EXPECT_EQ(help.exit_code, 1) << where;
      EXPECT_TRUE(same_bytes(help.out, expected::banner(c.shown) + expected::help(c.shown)))
          << where;
      // The same name given twice is the two-name form, not an overwrite. The console first
      // reports the input as opened and then the refusal, so the expected text has both parts in
      // that order.
      const tool::Result same = tool::run({name, name}, options);
      EXPECT_TRUE(same_bytes(
          same.out, expected::input_opened(name, c.shown) +
                        expected::console("入力ファイルと出力ファイルが同じです\n", c.shown)))
          << where;
    }
  }
}

TEST(TwoNameForm, TheBundledSampleGivesItsExpectedBytes) {
  // The README's before and after, and the Debian package's smoke test.
  TempDir dir;
  const std::string sample = read_file(std::string(MOJIYOSE_SOURCE_DIR) + "/sample/sample.txt");
  const std::string want =
      read_file(std::string(MOJIYOSE_SOURCE_DIR) + "/sample/sample.expected.txt");
  // Two empty strings would compare equal and prove nothing, so both sample files must have
  // content before the run counts.
  ASSERT_FALSE(sample.empty());
  ASSERT_FALSE(want.empty());
  write_file(dir / "sample.txt", sample);
  const tool::Result r = tool::run({"sample.txt", "out.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), want));
  EXPECT_TRUE(same_bytes(read_file(dir / "sample.txt"), sample));
}

TEST(TwoNameForm, ConvertsAndLeavesTheInputAlone) {
  TempDir dir;
  const std::string input = to_sjis("ｶﾞｲﾄﾞ１２３　ＡＢＣ￥\r\n漢字ｺｰﾋｰ\r\n");
  write_file(dir / "MEMO.TXT", input);
  const tool::Result r = tool::run({"MEMO.TXT", "OUT.TXT"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("MEMO.TXT", "OUT.TXT", 2)));
  EXPECT_TRUE(same_bytes(read_file(dir / "MEMO.TXT"), input));
  // The full-width space becomes an ASCII space, and the half-width long vowel mark stays
  // half-width while the kana around it widen. The full-width yen sign becomes the single byte 5C,
  // which is added as a plain backslash outside `to_sjis`.
  EXPECT_TRUE(same_bytes(read_file(dir / "OUT.TXT"),
                         to_sjis("ガイド123 ABC") + "\\\r\n" + to_sjis("漢字コｰヒｰ\r\n")));
}

TEST(TwoNameForm, ExistingOutputIsCutAndKeepsItsMode) {
  TempDir dir;
  write_file(dir / "in.txt", "short\n");
  // The old content is far longer than the 7 bytes of the result, so an output opened without
  // being cut would keep a tail of z bytes.
  write_file(dir / "out.txt", std::string(10000, 'z'));
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0640), 0);
  const tool::Result r = tool::run({"in.txt", "out.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), "short\r\n"));
  EXPECT_EQ(tool::file_mode(dir / "out.txt"), 0640u);
}

TEST(TwoNameForm, FileNamesArePassedAndShownAsReceived) {
  TempDir dir;
  // The names are raw Shift_JIS bytes, and one has a space in it. A name that was re-encoded or
  // split on the way would show as a wrong console line or as an output file under another name.
  const std::string in_name = to_sjis("メモ 1.txt");
  const std::string out_name = to_sjis("結果.txt");
  write_file(dir / in_name, "a\n");
  const tool::Result r = tool::run({in_name, out_name}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success(in_name, out_name, 1)));
  EXPECT_TRUE(same_bytes(read_file(dir / out_name), "a\r\n"));
}

TEST(OverwriteForm, ReplacesTheInputAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The last line has no line end and must not gain one, yet it still counts as a piece, which
  // makes 3 marks for two LFs.
  write_file(dir / "MEMO.TXT", to_sjis("ﾃｽﾄ\n２行目\nＥＮＤ"));
  const tool::Result r = tool::run({"MEMO.TXT"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("MEMO.TXT", "MEMO.TXT", 3)));
  EXPECT_TRUE(same_bytes(read_file(dir / "MEMO.TXT"), to_sjis("テスト\r\n2行目\r\nEND")));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"MEMO.TXT"}));
}

TEST(OverwriteForm, InputInAnotherDirectoryIsReplacedWhereItLies) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "work").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  write_file(dir / "data/a.txt", to_sjis("ﾊﾟﾝ\n"));
  // The command runs in work while the input lies in data. Both directories are listed afterwards,
  // since a leftover temporary file could be in either of them.
  const tool::Result r = tool::run({"../data/a.txt"}, {dir / "work"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "data/a.txt"), to_sjis("パン\r\n")));
  EXPECT_TRUE(tool::list_dir(dir / "work").empty());
  EXPECT_EQ(tool::list_dir(dir / "data"), only({"a.txt"}));
}

TEST(OverwriteForm, KeepsThePermissionBits) {
  SKIP_ON_WINDOWS_BUILD("POSIX permission bits");
  TempDir dir;
  // None of these is 0644, the mode a new file usually gets under umask 022. 0604 gives others
  // more than the group, which a plain umask seldom produces. The file is written and its mode set
  // afresh in each round, so no round rests on the one before.
  for (unsigned mode : {0600u, 0640u, 0755u, 0604u}) {
    write_file(dir / "f.txt", to_sjis("ｱ\n"));
    ASSERT_EQ(chmod((dir / "f.txt").c_str(), mode), 0);
    const tool::Result r = tool::run({"f.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(tool::file_mode(dir / "f.txt"), mode);
    EXPECT_TRUE(same_bytes(read_file(dir / "f.txt"), to_sjis("ア\r\n")));
  }
}

TEST(OverwriteForm, KeepsTheOwnerAndGroupWhereTheyCanBeSet) {
  SKIP_ON_WINDOWS_BUILD("POSIX owners");
  REQUIRE_CAPABILITY(geteuid() == 0, "the super-user's right to give a file to another owner");
  TempDir dir;
  write_file(dir / "f.txt", to_sjis("ｱ\n"));
  // The test runs as user 0 here, so an output that simply belonged to its creator would not have
  // this owner.
  ASSERT_EQ(chown((dir / "f.txt").c_str(), 65534, 65534), 0);
  const tool::Result r = tool::run({"f.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_TRUE(same_bytes(read_file(dir / "f.txt"), to_sjis("ア\r\n")));
}

TEST(OverwriteForm, ASymbolicLinkStaysAndItsTargetIsConverted) {
  SKIP_ON_WINDOWS_BUILD("symbolic links");
  TempDir dir;
  // These two bytes are the full-width letter A, which becomes the one byte 41.
  write_file(dir / "real.txt", "\x82\x60\n");
  ASSERT_EQ(symlink("real.txt", (dir / "link.txt").c_str()), 0);
  const tool::Result r = tool::run({"link.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  struct stat st;
  // `lstat` looks at the link itself, where `stat` would follow it and report a regular file.
  // Putting the new file in place under the link's own name would turn the link into a regular
  // file and leave real.txt unconverted.
  ASSERT_EQ(lstat((dir / "link.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_TRUE(same_bytes(read_file(dir / "real.txt"), "A\r\n"));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"link.txt", "real.txt"}));
}

TEST(EmptyInput, GivesAnEmptyOutputAndNoMark) {
  TempDir dir;
  // Three inputs come to nothing: no bytes at all, Ctrl-Z as the first byte, and a lone CR that is
  // dropped. The second literal is split because a hex escape takes in all hex digits that follow,
  // and the a and f of "after" are such digits.
  for (const std::string& content : {std::string(),
                                     std::string("\x1A"
                                                 "after"),
                                     std::string("\r")}) {
    write_file(dir / "e.txt", content);
    const tool::Result two = tool::run({"e.txt", "o.txt"}, {dir.path()});
    EXPECT_EQ(two.exit_code, 0);
    EXPECT_TRUE(same_bytes(two.out, expected::success("e.txt", "o.txt", 0)));
    EXPECT_TRUE(same_bytes(read_file(dir / "o.txt"), ""));
    // The two-name run left e.txt as it was, so the overwrite form starts from the same content.
    const tool::Result one = tool::run({"e.txt"}, {dir.path()});
    EXPECT_EQ(one.exit_code, 0);
    EXPECT_TRUE(same_bytes(one.out, expected::success("e.txt", "e.txt", 0)));
    EXPECT_TRUE(same_bytes(read_file(dir / "e.txt"), ""));
    // No temporary file (mojiyose-*.tmp) is left: only what the test made.
    EXPECT_EQ(tool::list_dir(dir.path()), only({"e.txt", "o.txt"}));
  }
}

/// `pairs` (hex) `n` times over.
std::string repeated(const std::string& pairs, std::size_t n) {
  // The copies are joined with nothing between them, so a separating space has to come from
  // `pairs` itself.
  std::string out;
  for (std::size_t k = 0; k < n; ++k) out += pairs;
  return out;
}

/// Output file bytes and progress marks for an input, through the whole command.
struct TextCase {
  const char* name;
  std::string in;
  std::string out;
  // One mark per piece, where a piece ends at an LF or at 4095 bytes. A last piece without a line
  // end counts too.
  std::size_t marks;
};

TEST(TextMode, LineEndsCtrlZAndPieces) {
  // With its LF this line has 5001 bytes, which are read as pieces of 4095 and 906, hence 2 marks.
  const std::string long_line(5000, 'a');
  // Each row pins one rule of text mode. In "two CRs" the first CR is dropped and the second stays
  // as part of CR LF. In "lead byte before CR LF" the 82 must not take the 0D as its second byte,
  // or the line end would be lost. In "NUL passes" the 00 ends neither the line nor the text, so
  // the B1 after it is still converted to 83 41.
  const TextCase cases[] = {
      {"CR LF stays", hex("41 0D 0A 42 0D 0A"), hex("41 0D 0A 42 0D 0A"), 2},
      {"LF gets CR", hex("41 0A 42"), hex("41 0D 0A 42"), 2},
      {"lone CR is dropped", hex("41 0D 42 0D 0A"), hex("41 42 0D 0A"), 1},
      {"Ctrl-Z ends the input", hex("41 0D 0A 1A 58 59"), hex("41 0D 0A"), 1},
      {"trailing CR", hex("41 42 43 0D"), hex("41 42 43"), 1},
      {"two CRs", hex("41 0D 0D 0A 42 0D 0D 0A"), hex("41 0D 0A 42 0D 0A"), 2},
      {"CR before Ctrl-Z", hex("41 0D 1A 42"), hex("41"), 1},
      {"lead byte before CR LF", hex("82 0D 0A 41"), hex("82 0D 0A 41"), 2},
      {"NUL passes", hex("41 00 B1 0A 00 42"), hex("41 00 83 41 0D 0A 00 42"), 2},
      {"5000-byte line", long_line + "\n", long_line + "\r\n", 2},
      // 64 bytes of katakana, every byte converting, the last one's voicing
      // mark after a lone CR: CR dropped, the pair joined.
      {"katakana, lone CR, voicing mark",
       std::string(63, '\xB1') + hex("B6 0D DE") + std::string(70, 'b'),
       hex(repeated("83 41 ", 63) + "83 4B") + std::string(70, 'b'), 1},
  };
  TempDir dir;
  for (const TextCase& c : cases) {
    write_file(dir / "in", c.in);
    const tool::Result r = tool::run({"in", "out"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << c.name;
    EXPECT_TRUE(same_bytes(r.out, expected::success("in", "out", c.marks))) << c.name;
    EXPECT_TRUE(same_bytes(read_file(dir / "out"), c.out)) << c.name;
  }
}

// A line longer than a piece is converted as if it were whole, wherever the cut falls.
TEST(PieceBoundary, CharactersSplitByACutAreConvertedWhole) {
  // Each tail converts differently if a cut makes the reader lose its place. B1 read alone would
  // become 83 41 instead of staying the second half of 88 B1. In 8D 82 82 60, starting one byte
  // late would pair 82 82 and miss the letter in 82 60. In F0 B6 DE, the B6 belongs to F0, so it
  // must not join the DE into 83 4B.
  struct {
    const char* name;
    std::string tail;      // what follows the filler
    std::string expected;  // its conversion
  } splits[] = {
      {"kanji with a kana-like second byte", hex("88 B1"), hex("88 B1")},
      {"kanji with a lead-like second byte", hex("8D 82 82 60"), hex("8D 82 41")},
      {"full-width letter", hex("82 60"), hex("41")},
      {"voiced pair", hex("B6 DE"), hex("83 4B")},
      {"semi-voiced pair", hex("CE DF"), hex("83 7C")},
      {"user-defined character", hex("F0 B6 DE"), hex("F0 B6 DE")},
      {"lead byte then LF", hex("82"), hex("82")},
  };
  TempDir dir;
  for (const auto& s : splits) {
    // The cut falls after byte 4095, so this range moves it across the whole tail. With 4094
    // filler bytes the first byte of a two-byte character ends one piece and its second byte opens
    // the next.
    for (std::size_t filler = 4090; filler <= 4097; ++filler) {
      const std::string line = std::string(filler, 'x') + s.tail;
      write_file(dir / "in", line + "\n");
      const tool::Result r = tool::run({"in", "out"}, {dir.path()});
      ASSERT_EQ(r.exit_code, 0);
      const std::size_t length = line.size() + 1;
      // This is the length with its LF, divided by 4095 and rounded up. A filler of 4093 and a
      // two-byte tail give 4096 bytes and 2 marks, the second for a piece that holds just the LF.
      const std::size_t marks = (length + 4094) / 4095;
      EXPECT_TRUE(same_bytes(r.out, expected::success("in", "out", marks)))
          << s.name << " " << filler;
      const std::string out = read_file(dir / "out");
      const std::string want = std::string(filler, 'x') + s.expected + "\r\n";
      // The size must match before the tails are taken, because `substr` throws when its start
      // lies past the end. Comparing from 8 bytes before the tail keeps a failure message short,
      // and the full comparison after it covers the filler.
      ASSERT_EQ(out.size(), want.size()) << s.name << " after " << filler << " bytes";
      EXPECT_TRUE(same_bytes(out.substr(filler - 8), want.substr(filler - 8)))
          << s.name << " after " << filler << " bytes";
      EXPECT_TRUE(same_bytes(out, want));
    }
  }
}

TEST(PieceBoundary, MarksAroundAFullPieceMatchTheReferenceInTheBlockLoop) {
  // Lines of 4093 to 4097 bytes, with LF and with CR LF, then enough text that
  // the block loop, not only the start of the run, meets them.
  std::string text;
  // Each round adds the edge-length lines and then fills up with short ones, to 1,500,000 bytes
  // and then to 3,000,000. The second set of long lines thus starts well inside the text.
  for (std::size_t round = 0; round < 2; ++round) {
    for (std::size_t n = 4093; n <= 4097; ++n) {
      text += std::string(n, 'a') + "\n";
      text += std::string(n, 'b') + "\r\n";
      // The kana is one byte, so the line is still n bytes long before its LF, but its last byte
      // grows to two when converted. At n = 4095 that byte closes a full piece and the LF stands
      // alone in the next.
      text += std::string(n - 1, 'c') + to_sjis("ｱ") + "\n";
    }
    while (text.size() < (round + 1) * 1500 * 1000) text += to_sjis("ﾃﾞｰﾀ\r\n");
  }
  const reference::Converted want = reference::convert_file(text);
  TempDir dir;
  write_file(dir / "in.txt", text);
  const tool::Result r = tool::run({"in.txt", "out.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  // The texts are compared with == so that a mismatch prints two mark counts and not megabytes of
  // bytes.
  EXPECT_TRUE(r.out == expected::success("in.txt", "out.txt", want.pieces))
      << "marks: " << std::count(r.out.begin(), r.out.end(), '\xA5') << ", want " << want.pieces;
  EXPECT_TRUE(read_file(dir / "out.txt") == want.bytes);
}

TEST(Growth, FullLineOfKanaDoublesWithNothingCut) {
  TempDir dir;
  // The 4095 kana fill one piece, the LF is a piece by itself, and the 2000 kana without a line
  // end are the third. Every input byte doubles, the LF included, so 6096 bytes become 12192, the
  // most growth these conversions ask of an output buffer.
  write_file(dir / "in", std::string(4095, '\xB1') + "\n" + std::string(2000, '\xB2'));
  const tool::Result r = tool::run({"in", "out"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("in", "out", 3)));
  std::string want;
  for (int i = 0; i < 4095; ++i) want += "\x83\x41";
  want += "\r\n";
  for (int i = 0; i < 2000; ++i) want += "\x83\x43";
  EXPECT_TRUE(same_bytes(read_file(dir / "out"), want));
}

TEST(Conversion, VendorCharactersPassUnchanged) {
  TempDir dir;
  // NEC and IBM extensions with second bytes that look like katakana, voicing
  // marks and lead bytes: ①, ⅰ, 髙, 﨑 and user-defined characters.
  const std::string text = hex("87 40 FA 40 FB FC FA B1 ED B6 DE F0 9F EE 82 60 0D 0A");
  write_file(dir / "in", text);
  const tool::Result r = tool::run({"in", "out"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "out"), text));
}

TEST(Conversion, ALongTextIsConvertedInPartsAndWrittenOnThreads) {
  // Longer than the split choice's first round (16 blocks of 512 KiB after
  // the first), so that its trials of parts run beside the writer thread
  // (under ThreadSanitizer too), and dense enough that the parts may pay.
  TempDir dir;
  // The line mixes voiced pairs, full-width digits and letters, kanji and plain bytes, so a part
  // that began in the middle of a character or pair would differ from the reference. The text
  // passes 10,000,000 bytes, more than the 8,912,896 of the 17 blocks named above.
  const std::string line = to_sjis("ﾃﾞｰﾀ１２３ＡＢＣ漢字ｶﾅ ﾊﾟｿｺﾝ\r\n");
  std::string text;
  while (text.size() < 10 * 1000 * 1000) text += line;
  const reference::Converted want = reference::convert_file(text);
  write_file(dir / "in.txt", text);
  const tool::Result r = tool::run({"--progress=none", "in.txt", "out.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(read_file(dir / "out.txt") == want.bytes);
}

TEST(Conversion, RandomTextMatchesTheReferenceConversion) {
  // Megabyte-long lines of random bytes, cut into pieces by the reader at 4095
  // bytes, against the plain reference conversion of each whole line, read as
  // Shift_JIS (detected, random bytes are binary data, and refused).
  TempDir dir;
  // The fixed seed makes the same text on every run. The unsigned product wraps modulo 2^32, and
  // the byte is taken from bit 16 up because the lowest bits of such a generator repeat after a
  // few steps.
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1103515245 + 12345;
    return static_cast<unsigned char>(seed >> 16);
  };
  std::string text;
  std::string want;
  std::size_t pieces = 0;
  // The lengths give 257, 2, 1, 2 and 18 pieces, 280 in all. 4095 is the edge case: the line fills
  // a piece exactly and its LF needs a second one.
  for (std::size_t length : {1u << 20, 5000u, 1u, 4095u, 70000u}) {
    std::string line;
    for (std::size_t i = 0; i < length; ++i) {
      unsigned char c = next();
      // These three bytes would change what is read: a CR may be dropped, an LF starts a new line
      // and Ctrl-Z ends the input. With them replaced, the line keeps its length and the piece
      // count below holds.
      if (c == '\r' || c == '\n' || c == 0x1A) c = 'q';
      line.push_back(static_cast<char>(c));
    }
    text += line + "\n";
    want += reference::convert(line + "\n");
    pieces += (length + 1 + 4094) / 4095;
  }
  write_file(dir / "in", text);
  const tool::Result r = tool::run({"--encoding=shift_jis", "in", "out"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("in", "out", pieces)));
  // The reference converted each line with a bare LF, so the line ends are widened to CR LF here
  // before comparing.
  EXPECT_TRUE(read_file(dir / "out") == testing_sjis::crlf(want));
  // Detected, they are refused, and no OUTPUT is made.
  const tool::Result refused = tool::run({"in", "out2"}, {dir.path()});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_FALSE(tool::exists(dir / "out2"));
}

}  // namespace
