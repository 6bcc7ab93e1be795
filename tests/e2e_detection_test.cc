// The reading decided on evidence, end to end: a folder of files of every kind
// (the batch example), each text converted in its own reading and each file
// that is neither Shift_JIS nor UTF-8 refused, named with its reason and left
// as it was; no OUTPUT made for a refused text, an existing one kept, a
// partial one removed; --check's line for a refused file; and a reading chosen
// converting as the command always did.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>

#include "e2e_support.h"
#include "sjis.h"

namespace {

using namespace e2e;

/// A PNG's start: its signature, its header chunk, compressed (random) data.
std::string png() {
  std::string p("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0", 29);
  std::mt19937 rng(5);
  while (p.size() < 6000) p += static_cast<char>(rng() % 256);
  return p;
}

const char* const TEXT = "ﾃﾞｰﾀ番号：１２３４５\nｶﾞｲﾄﾞ　￥１００\n";

struct File {
  std::string name;
  std::string bytes;
  const char* refusal;  ///< the message's kind, or null for a text
};

std::vector<File> folder() {
  std::string damaged;
  while (damaged.size() < 5000) damaged += TEXT;
  damaged[1500] = '\xFF';
  return {
      {"sjis.csv", to_sjis(std::string(TEXT)), nullptr},
      {"sjis_crlf.csv", testing_sjis::crlf(to_sjis(std::string(TEXT))), nullptr},
      {"utf8_lf.csv", TEXT, nullptr},
      {"utf8_crlf.csv", testing_sjis::crlf(TEXT), nullptr},
      {"utf8_damaged.csv", damaged, nullptr},
      {"empty.csv", "", nullptr},
      {"utf16.csv", "\xFF\xFE" + testing_sjis::from_utf8(TEXT, "UTF-16LE"), " UTF-16 のテキスト"},
      {"utf16_nomark.csv", testing_sjis::from_utf8(TEXT, "UTF-16BE"), " UTF-16 のテキスト"},
      {"euc.csv",
       testing_sjis::from_utf8("東京,名詞,固有名詞,地域,一般,*,*,トウキョウ\nｶﾞｲﾄﾞ\n", "EUC-JP"),
       " EUC-JP のテキスト"},
      {"image.png", png(), "バイナリデータ"},
  };
}

/// What a text converts to, in the reading and text mode the command decides.
std::string converted_as_detected(const std::string& text) {
  return reference::convert_detected(text).converted.bytes;
}

TEST(DetectedReading, TheBatchExampleOverAFolderOfEveryKind) {
  SKIP_ON_WINDOWS_BUILD("find and xargs");
  TempDir dir, logs;
  const std::vector<File> files = folder();
  for (const File& f : files) write_file(dir / f.name, f.bytes);
  const std::string command = "cd '" + dir.path() + "' && find . -type f -print0 | sort -z | " +
                              "LC_ALL=C xargs -0 -n1 " + tool::shell_command() + " > '" +
                              logs.path() + "/console' 2> '" + logs.path() + "/errors'";
  // xargs ends with 123 where a run failed.
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 123);
  const std::string console = read_file(logs / "console");
  const std::string errors = read_file(logs / "errors");
  std::vector<std::string> names;
  for (const File& f : files) {
    names.push_back(f.name);
    if (f.refusal == nullptr) {
      EXPECT_TRUE(read_file(dir / f.name) == converted_as_detected(f.bytes)) << f.name;
      continue;
    }
    // Not a byte changed, and the console names it and what it is.
    EXPECT_TRUE(read_file(dir / f.name) == f.bytes) << f.name;
    const std::string shown = expected::sjis_console("入力ファイル・・・") + "./" + f.name +
                              "\r\n" + expected::sjis_console("出力ファイル・・・") + "./" +
                              f.name + "\r\n" + expected::sjis_console(" [進行状態]");
    EXPECT_NE(console.find(shown + expected::sjis_console(std::string("\n入力ファイルは") +
                                                          f.refusal + "です。変換しません\n")),
              std::string::npos)
        << f.name;
    EXPECT_NE(errors.find("mojiyose: ./" + f.name + ": the "), std::string::npos) << f.name;
  }
  // The UTF-8 files keep their line ends; the Shift_JIS ones are DOS text.
  EXPECT_EQ(read_file(dir / "utf8_lf.csv"),
            "デｰタ番号:12345\nガイド \xC2\xA5"
            "100\n");
  EXPECT_EQ(read_file(dir / "sjis.csv"), to_sjis("デｰタ番号:12345\r\nガイド ") + "\\100\r\n");
  // Nothing else is left in the folder: no temporary file.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(tool::list_dir(dir.path()), names);
}

TEST(DetectedReading, TextAfterAWindowOfAsciiKeepsItsBytes) {
  // ASCII lines, long enough that a window over them (from the first CR or
  // LF) decides nothing and its held bytes go on, then a text whose first
  // byte above 0x7F starts a second window in the same buffer. Each text
  // needs no change: the output is the input, byte for byte, in the reading
  // decided, written to a file and to standard output alike.
  const std::string japanese = "日本語のテキスト、漢字かな交じり文\r\n";
  std::string sjis_lines, utf8_lines;
  while (utf8_lines.size() < 100 * 1024) {
    utf8_lines += japanese;
    sjis_lines += to_sjis(japanese);
  }
  for (const std::size_t ascii_size : {100u * 1024, 200u * 1024, 300u * 1024}) {
    std::string ascii;
    while (ascii.size() < ascii_size) ascii += "plain ascii line, 0123456789\r\n";
    for (const std::string& text : {ascii + sjis_lines, ascii + utf8_lines}) {
      TempDir dir;
      write_file(dir / "in.txt", text);
      const tool::Result to_file = tool::run({"-q", "in.txt", "out.txt"}, {dir.path()});
      EXPECT_EQ(to_file.exit_code, 0) << ascii_size;
      EXPECT_TRUE(read_file(dir / "out.txt") == text) << ascii_size;
      const tool::Result to_stdout = tool::run({"-q", "in.txt", "-"}, {dir.path()});
      EXPECT_EQ(to_stdout.exit_code, 0) << ascii_size;
      EXPECT_TRUE(to_stdout.out == text) << ascii_size;
    }
  }
}

TEST(DetectedReading, ARefusedTextMakesNoOutputAndKeepsAnExistingOne) {
  TempDir dir;
  const std::string utf16 = "\xFF\xFE" + testing_sjis::from_utf8(TEXT, "UTF-16LE");
  write_file(dir / "in.txt", utf16);
  const tool::Result none = tool::run({"in.txt", "new.txt"}, {dir.path()});
  EXPECT_EQ(none.exit_code, 1);
  EXPECT_TRUE(
      same_bytes(none.out, expected::input_opened("in.txt") +
                               expected::sjis_console("\n入力ファイルは UTF-16 のテキストです。"
                                                      "変換しません\n")));
  EXPECT_EQ(none.err, "mojiyose: in.txt: the text is UTF-16, neither Shift_JIS nor UTF-8\n");
  EXPECT_FALSE(tool::exists(dir / "new.txt"));
  write_file(dir / "old.txt", "kept");
  const tool::Result kept = tool::run({"in.txt", "old.txt"}, {dir.path()});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_EQ(read_file(dir / "old.txt"), "kept");
  // In place: INPUT untouched, no temporary file left.
  const tool::Result in_place = tool::run({"in.txt"}, {dir.path()});
  EXPECT_EQ(in_place.exit_code, 1);
  EXPECT_TRUE(read_file(dir / "in.txt") == utf16);
  EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt", "old.txt"}));
  // Chosen, the reading converts it as the command always did.
  const tool::Result forced = tool::run({"--encoding=shift_jis", "in.txt", "f.txt"}, {dir.path()});
  EXPECT_EQ(forced.exit_code, 0);
  EXPECT_TRUE(read_file(dir / "f.txt") == reference::convert_file(utf16).bytes);
}

TEST(DetectedReading, APartialOutputIsRemoved) {
  // A megabyte of ASCII lines, then binary data: the ASCII has been written
  // when the data is found. The partial OUTPUT is removed, INPUT replaced by
  // nothing, and standard output told by the exit status.
  TempDir dir;
  std::string text;
  while (text.size() < 1024 * 1024) text += "plain ascii line, 0123456789\r\n";
  text += png();
  write_file(dir / "in.txt", text);
  write_file(dir / "out.txt", "old");
  const tool::Result two = tool::run({"in.txt", "out.txt"}, {dir.path()});
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_NE(two.out.find(expected::sjis_console("\n入力ファイルはバイナリデータです。")),
            std::string::npos);
  EXPECT_FALSE(tool::exists(dir / "out.txt"));
  const tool::Result in_place = tool::run({"in.txt"}, {dir.path()});
  EXPECT_EQ(in_place.exit_code, 1);
  EXPECT_TRUE(read_file(dir / "in.txt") == text);
  EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
  tool::Options piped{dir.path()};
  piped.stdin_piped = true;
  piped.stdin_bytes = text;
  const tool::Result filter = tool::run({"-"}, piped);
  EXPECT_EQ(filter.exit_code, 1);
  EXPECT_LT(filter.out.size(), text.size());
}

TEST(DetectedReading, APartialOutputThatCannotBeRemovedIsNamed) {
  // OUTPUT writable in a directory that is not: the refused run cannot remove
  // the ASCII it wrote, and says so, lest the part pass for the whole.
  SKIP_ON_WINDOWS_BUILD("POSIX permissions");
  TempDir dir;
  std::string text;
  while (text.size() < 256 * 1024) text += "plain ascii line, 0123456789\r\n";
  write_file(dir / "in.txt", text + png());
  write_file(dir / "out.txt", "old");
  ASSERT_EQ(chmod((dir / "out.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  tool::Options options{dir.path()};
  options.as_nobody = geteuid() == 0;  // the super-user removes from any directory
  const tool::Result r = tool::run({"-q", "in.txt", "out.txt"}, options);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "mojiyose: in.txt: the data is binary, not text\n"
            "mojiyose: out.txt: cannot remove the partial output: Permission denied\n");
  EXPECT_TRUE(read_file(dir / "out.txt") == text) << read_file(dir / "out.txt").size();
}

TEST(DetectedReading, AFileSavedOverAPartialOutputIsKept) {
  // Standard input gives ASCII lines, then, once OUTPUT exists, another file
  // is saved over OUTPUT's name (an editor, another job), then binary data.
  // The refused run removes only the file it wrote: the one now under the
  // name is another's.
  SKIP_ON_WINDOWS_BUILD("a POSIX shell and mv");
  TempDir dir;
  std::string ascii;
  while (ascii.size() < 256 * 1024) ascii += "plain ascii line, 0123456789\n";
  write_file(dir / "ascii", ascii);
  write_file(dir / "binary", png());
  write_file(dir / "saved.txt", "another file's text\n");
  const std::string command =
      "cd '" + dir.path() + "' && { cat ascii; n=0; while [ ! -e out.txt ] && [ $n -lt 400 ]; " +
      "do sleep 0.05; n=$((n+1)); done; mv saved.txt out.txt; cat binary; } | " +
      tool::shell_command() + " -q - out.txt > console 2> errors";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(dir / "errors"), "mojiyose: -: the data is binary, not text\n");
  ASSERT_TRUE(tool::exists(dir / "out.txt"));
  EXPECT_EQ(read_file(dir / "out.txt"), "another file's text\n");
}

TEST(DetectedReading, AnOutputThatIsStandardOutputIsNotRemoved) {
  // OUTPUT named /dev/stdout (or /dev/stderr), a log a script appends to:
  // the refused run leaves the log where it is, for the lines written after
  // it, as it leaves standard output named "-". (The console is silent: it
  // would write into OUTPUT.)
  SKIP_ON_WINDOWS_BUILD("/dev/stdout and a POSIX shell");
  TempDir dir;
  std::string text;
  while (text.size() < 256 * 1024) text += "plain ascii line, 0123456789\r\n";
  write_file(dir / "in.txt", text + png());
  for (const char* stream : {"/dev/stdout", "/dev/stderr"}) {
    const std::string command = "cd '" + dir.path() + "' && { " + tool::shell_command() +
                                " -q in.txt " + stream + "; echo \"status $?\"; } >> log 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << stream;
    ASSERT_TRUE(tool::exists(dir / "log")) << stream;
    const std::string log = read_file(dir / "log");
    ASSERT_GE(log.size(), 9u) << stream;
    EXPECT_EQ(log.substr(log.size() - 9), "status 1\n") << stream;
    std::remove((dir / "log").c_str());
  }
}

TEST(DetectedReading, CheckNamesARefusedFile) {
  TempDir dir;
  const std::vector<File> files = folder();
  std::vector<std::string> args = {"--check"};
  for (const File& f : files) {
    write_file(dir / f.name, f.bytes);
    args.push_back(f.name);
  }
  const tool::Result r = tool::run(args, {dir.path()});
  EXPECT_EQ(r.exit_code, 2);
  for (const File& f : files) {
    const std::string line = f.name + ": cannot be checked: ";
    EXPECT_EQ(r.out.find(line) != std::string::npos, f.refusal != nullptr) << f.name;
  }
  EXPECT_NE(r.out.find("image.png: cannot be checked: the data is binary, not text\n"),
            std::string::npos);
  EXPECT_NE(r.out.find("euc.csv: cannot be checked: the text is EUC-JP, neither Shift_JIS nor "
                       "UTF-8\n"),
            std::string::npos);
}

}  // namespace
