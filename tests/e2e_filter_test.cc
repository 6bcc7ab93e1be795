// The filter forms ("-" for standard input and standard output) and the
// options, end to end: the converted text alone on standard output, the console
// on standard error then, the same bytes whatever sizes standard input arrives
// in, and every failure of standard output reported as a write failure.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "e2e_support.h"

namespace {

using namespace e2e;
using expected::Encoding;

/// DOS text with what a cut between two reads can split: katakana and their
/// voicing marks, two-byte characters, CR LF, a lone LF, a lone CR, lines
/// longer than a piece, and no LF at the end.
std::string filter_text() {
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += to_sjis("ｶﾞｲﾄﾞﾌﾞｯｸ　ＶＯＬ．" + std::to_string(i) + "漢字￥\r\n");
    text += to_sjis("ﾊﾟｿｺﾝ") + "\n" + std::string(i * 37, 'x') + to_sjis("ﾎﾟ") + "\r";
  }
  text += std::string(4094, 'x') + to_sjis("ﾎﾟ１") + "\n" + std::string(4200, 'y') + to_sjis("ﾃﾞ");
  return text;
}

/// How standard input reaches the command in a run of the table below.
struct Input {
  const char* name;
  bool piped;
  std::vector<std::size_t> chunks;  ///< write sizes to the pipe
};

const Input INPUTS[] = {
    {"a file", false, {}},
    {"a pipe, all at once", true, {}},
    {"a pipe, 1 byte a write", true, {1}},
    {"a pipe, 7 bytes a write", true, {7}},
    {"a pipe, 4095 bytes a write", true, {4095}},
    {"a pipe, 4097 bytes a write", true, {4097}},
    {"a pipe, 1 7 4095 4097 bytes in turn", true, {1, 7, 4095, 4097}},
};

tool::Options with_input(const TempDir& dir, const Input& input, const std::string& text) {
  tool::Options options{dir.path()};
  if (input.piped) {
    options.stdin_piped = true;
    options.stdin_bytes = text;
    options.stdin_chunks = input.chunks;
  } else {
    write_file(dir / "stdin.txt", text);
    options.stdin_file = dir / "stdin.txt";
  }
  return options;
}

TEST(Filter, StandardInputInAnySizesConvertsAsAFile) {
  TempDir dir;
  const std::string text = filter_text();
  const reference::Converted want = reference::convert_file(text);
  // The same text as a file, for the bytes and the marks a file gives.
  write_file(dir / "in.txt", text);
  const tool::Result from_file = tool::run({"in.txt", "file.txt"}, {dir.path()});
  ASSERT_EQ(from_file.exit_code, 0);
  ASSERT_TRUE(same_bytes(from_file.out, expected::success("in.txt", "file.txt", want.pieces)));
  ASSERT_TRUE(read_file(dir / "file.txt") == want.bytes);
  for (const Input& input : INPUTS) {
    // INPUT "-", OUTPUT a file: the console stays on standard output.
    tool::Options options = with_input(dir, input, text);
    const tool::Result to_file = tool::run({"-", "out.txt"}, options);
    EXPECT_EQ(to_file.exit_code, 0) << input.name;
    EXPECT_TRUE(same_bytes(to_file.out, expected::success("-", "out.txt", want.pieces)))
        << input.name;
    EXPECT_TRUE(same_bytes(to_file.err, "")) << input.name;
    EXPECT_TRUE(read_file(dir / "out.txt") == want.bytes) << input.name;
    // Standard input to standard output, the console on standard error: "-"
    // alone, and "- -" (from a file only: the form is the same).
    const std::vector<std::string> args =
        input.piped ? std::vector<std::string>{"-"} : std::vector<std::string>{"-", "-"};
    options = with_input(dir, input, text);
    const tool::Result piped = tool::run(args, options);
    EXPECT_EQ(piped.exit_code, 0) << input.name;
    EXPECT_TRUE(piped.out == want.bytes) << input.name;
    EXPECT_TRUE(same_bytes(piped.err, expected::success("-", "-", want.pieces))) << input.name;
  }
  EXPECT_EQ(tool::list_dir(dir.path()), only({"file.txt", "in.txt", "out.txt", "stdin.txt"}));
}

TEST(Filter, StandardOutputHoldsTheConvertedTextAlone) {
  TempDir dir;
  const std::string text = filter_text() + "\x1A" + to_sjis("ｱﾌﾀｰ");
  const reference::Converted want = reference::convert_file(text);
  write_file(dir / "in.txt", text);
  // To a pipe.
  const tool::Result piped = tool::run({"in.txt", "-"}, {dir.path()});
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_TRUE(piped.out == want.bytes);
  EXPECT_TRUE(same_bytes(piped.err, expected::success("in.txt", "-", want.pieces)));
  // To a file, through the shell's "> out.txt" and ">> out.txt".
  tool::Options to_file{dir.path()};
  to_file.stdout_kind = tool::Options::Stdout::File;
  to_file.stdout_file = dir / "out.txt";
  write_file(dir / "out.txt", "before\r\n");
  for (int flags : {O_WRONLY | O_CREAT | O_TRUNC, O_WRONLY | O_APPEND}) {
    to_file.stdout_flags = flags;
    const tool::Result r = tool::run({"in.txt", "-"}, to_file);
    EXPECT_EQ(r.exit_code, 0) << flags;
    EXPECT_TRUE(same_bytes(r.out, "")) << flags;
    EXPECT_TRUE(same_bytes(r.err, expected::success("in.txt", "-", want.pieces))) << flags;
  }
  EXPECT_TRUE(read_file(dir / "out.txt") == want.bytes + want.bytes);
  EXPECT_TRUE(same_bytes(read_file(dir / "in.txt"), text));
}

TEST(Filter, AFileNamedDashIsReachedAsDotSlashDash) {
  TempDir dir;
  write_file(dir / "-", to_sjis("ｱ\n"));
  const tool::Result r = tool::run({"./-", "out.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("./-", "out.txt", 1)));
  EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), to_sjis("ア\r\n")));
  const tool::Result overwrite = tool::run({"./-"}, {dir.path()});
  EXPECT_EQ(overwrite.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "-"), to_sjis("ア\r\n")));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"-", "out.txt"}));
}

// The console on standard error in the filter forms is in the locale's
// encoding, whatever either stream is. The converted text is never re-encoded.
TEST(Filter, TheConsoleOnStandardErrorFollowsTheLocale) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal and the POSIX locale");
  TempDir dir;
  const std::string text = to_sjis("ｶﾞｲﾄﾞ\r\n１２３\r\n");
  const reference::Converted want = reference::convert_file(text);
  write_file(dir / "in.txt", text);
  const struct {
    const char* locale;
    Encoding shown;
  } locales[] = {{"LC_ALL=C.UTF-8", Encoding::Utf8}, {"LC_ALL=C", Encoding::ShiftJis}};
  for (const auto& l : locales) {
    for (const bool stdout_terminal : {false, true}) {
      for (const bool stderr_terminal : {false, true}) {
        const std::string where = std::string(l.locale) + (stdout_terminal ? " out terminal" : "") +
                                  (stderr_terminal ? " err terminal" : "");
        tool::Options options{dir.path()};
        options.env = {"LANG=C.UTF-8", l.locale};
        options.terminal = stdout_terminal;
        options.stderr_terminal = stderr_terminal;
        const tool::Result r = tool::run({"--progress=marks", "in.txt", "-"}, options);
        EXPECT_EQ(r.exit_code, 0) << where;
        EXPECT_TRUE(same_bytes(r.out, want.bytes)) << where;
        EXPECT_TRUE(same_bytes(r.err, expected::success("in.txt", "-", 2, l.shown))) << where;
      }
    }
  }
}

TEST(Filter, StandardOutputThatIsInputIsRefused) {
  SKIP_ON_WINDOWS_BUILD("POSIX redirections of one file to two streams");
  TempDir dir;
  const std::string text = to_sjis("ｱｲｳ\r\n");
  // The console's message, then the diagnostic, which names the two.
  const std::string refused = expected::input_opened("a.txt") +
                              expected::sjis_console("入力ファイルと出力ファイルが同じです\n") +
                              "mojiyose: 'a.txt' and '-' are the same file\n";
  const std::string refused_stdin =
      expected::input_opened("-") +
      expected::sjis_console("入力ファイルと出力ファイルが同じです\n");
  const std::string stdin_diagnostic = "mojiyose: '-' and '-' are the same file\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    bool stdin_is_a;
    int stdout_flags;  ///< 0: standard output is a pipe
    std::string console;
    std::string on_stderr;
  } cases[] = {
      {"mojiyose a.txt - >> a.txt", {"a.txt", "-"}, false, O_WRONLY | O_APPEND, "", refused},
      {"mojiyose a.txt - 1<> a.txt", {"a.txt", "-"}, false, O_RDWR, "", refused},
      {"mojiyose - < a.txt >> a.txt",
       {"-"},
       true,
       O_WRONLY | O_APPEND,
       "",
       refused_stdin + stdin_diagnostic},
      {"mojiyose - - < a.txt 1<> a.txt",
       {"-", "-"},
       true,
       O_RDWR,
       "",
       refused_stdin + stdin_diagnostic},
      {"mojiyose - a.txt < a.txt",
       {"-", "a.txt"},
       true,
       0,
       refused_stdin,
       "mojiyose: '-' and 'a.txt' are the same file\n"},
  };
  for (const auto& c : cases) {
    write_file(dir / "a.txt", text);
    tool::Options options{dir.path()};
    // A run that is not refused reads what it writes, and writes on: it
    // meets the size limit, or the time limit, in seconds.
    options.file_size_limit = 1 << 20;
    options.time_limit_seconds = 20;
    if (c.stdin_is_a) options.stdin_file = dir / "a.txt";
    if (c.stdout_flags != 0) {
      options.stdout_kind = tool::Options::Stdout::File;
      options.stdout_file = dir / "a.txt";
      options.stdout_flags = c.stdout_flags;
    }
    const tool::Result r = tool::run(c.args, options);
    EXPECT_FALSE(r.timed_out) << c.name;
    EXPECT_EQ(r.exit_code, 1) << c.name;
    EXPECT_TRUE(same_bytes(r.out, c.console)) << c.name;
    EXPECT_TRUE(same_bytes(r.err, c.on_stderr)) << c.name;
    EXPECT_TRUE(same_bytes(read_file(dir / "a.txt"), text)) << c.name;
  }
  // A device that is both streams is no file to protect: /dev/null in and out.
  tool::Options null_both{dir.path()};
  null_both.stdin_file = "/dev/null";
  null_both.stdout_kind = tool::Options::Stdout::File;
  null_both.stdout_file = "/dev/null";
  null_both.stdout_flags = O_WRONLY;
  const tool::Result r = tool::run({"-"}, null_both);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.err, expected::success("-", "-", 0)));
}

TEST(Filter, AFailingStandardOutputIsAWriteFailure) {
  SKIP_ON_WINDOWS_BUILD("POSIX standard streams");
  using Stdout = tool::Options::Stdout;
  TempDir dir;
  // One block: its marks are shown before the write of its text fails.
  const std::string text = filter_text();
  const reference::Converted want = reference::convert_file(text);
  write_file(dir / "in.txt", text);
  const std::string failed = expected::opened("in.txt", "-") + expected::marks(want.pieces) +
                             expected::sjis_console("\n出力ファイルに書き込めません\n");
  // The console, then the diagnostic with the system's reason.
  const struct {
    Stdout kind;
    const char* reason;
  } kinds[] = {{Stdout::DevFull, "No space left on device"},
               {Stdout::ReaderGone, "Broken pipe"},
               {Stdout::Closed, "Bad file descriptor"}};
  for (const auto& k : kinds) {
    tool::Options options{dir.path()};
    options.stdout_kind = k.kind;
    const tool::Result r = tool::run({"in.txt", "-"}, options);
    EXPECT_EQ(r.signal, 0) << k.reason;
    EXPECT_EQ(r.exit_code, 1) << k.reason;
    EXPECT_TRUE(same_bytes(r.err, failed + "mojiyose: -: " + k.reason + "\n")) << k.reason;
  }
  // A reader that takes a little and leaves, in the middle of a long text.
  const std::string line = to_sjis("ﾃﾞｰﾀ１２３ＡＢＣ漢字\r\n");
  std::string big;
  while (big.size() < 8 * 1000 * 1000) big += line;
  write_file(dir / "big.txt", big);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"big.txt", "-"}, {"-"}}) {
    tool::Options options{dir.path()};
    options.stdout_kind = Stdout::ReaderLeaves;
    options.stdin_file = dir / "big.txt";
    const tool::Result r = tool::run(args, options);
    EXPECT_EQ(r.signal, 0) << args[0];
    EXPECT_EQ(r.exit_code, 1) << args[0];
    EXPECT_TRUE(same_bytes(r.out, converted(line).substr(0, 16))) << args[0];
    const std::string message =
        expected::sjis_console("\n出力ファイルに書き込めません\n") + "mojiyose: -: Broken pipe\n";
    ASSERT_GE(r.err.size(), message.size()) << args[0];
    EXPECT_TRUE(same_bytes(r.err.substr(r.err.size() - message.size()), message)) << args[0];
    EXPECT_EQ(r.err.find(expected::finished()), std::string::npos) << args[0];
  }
  EXPECT_EQ(tool::list_dir(dir.path()), only({"big.txt", "in.txt"}));
}

TEST(Filter, AStandardOutputReadLateGetsEveryBlockIntactAfterBlocksOfOnlyCr) {
  SKIP_ON_WINDOWS_BUILD("POSIX non-blocking pipes");
  // Blocks of text that are written as they lie in the read buffer (no LF, so
  // long spans are referred to), two blocks of CRs that convert to nothing,
  // then a block of other bytes. The first block's result fills standard
  // output's pipe, which is read only after a pause: the second block's is
  // then the first written on the writing thread, and its write is still
  // under way when the sends of the CR blocks come, which must wait for it
  // before the last block is read over the bytes it refers to.
  constexpr std::size_t BLOCK = 512 * 1024;
  static_assert(BLOCK == tool::Options::LATE_PIPE_SIZE);
  const std::string text = std::string(BLOCK, 'a') + std::string(BLOCK, 'b') +
                           std::string(2 * BLOCK, '\r') + std::string(BLOCK, 'c');
  const reference::Converted want = reference::convert_file(text);
  TempDir dir;
  write_file(dir / "in.txt", text);
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool from_stdin;
  } cases[] = {
      {"INPUT a file", {"in.txt", "-"}, false},
      {"standard input a file", {"-"}, true},
  };
  for (const auto& c : cases) {
    tool::Options options{dir.path()};
    options.stdout_kind = tool::Options::Stdout::NonBlockingLate;
    if (c.from_stdin) options.stdin_file = dir / "in.txt";
    const tool::Result r = tool::run(c.args, options);
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out.size(), want.bytes.size()) << c.what;
    const std::size_t wrong =
        std::mismatch(r.out.begin(), r.out.end(), want.bytes.begin(), want.bytes.end()).first -
        r.out.begin();
    EXPECT_EQ(wrong, want.bytes.size()) << c.what << ": the first wrong byte";
    EXPECT_TRUE(same_bytes(r.err, expected::success(c.args[0], "-", want.pieces))) << c.what;
  }
}

TEST(Filter, AClosedStandardInputCannotBeOpenedAndOutputIsNotCut) {
  SKIP_ON_WINDOWS_BUILD("POSIX standard streams");
  TempDir dir;
  write_file(dir / "out.txt", "keep");
  tool::Options options{dir.path()};
  options.stdin_closed = true;
  const tool::Result r = tool::run({"-", "out.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(same_bytes(
      r.out, expected::banner() + expected::sjis_console("入力ファイルがオープンできません\n")));
  EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), "keep"));
}

TEST(Filter, ANonBlockingStandardInputIsWaitedOn) {
  SKIP_ON_WINDOWS_BUILD("POSIX non-blocking pipes");
  // The pipe is given its bytes in pieces, each after the one before is read:
  // between them a read finds it empty (EAGAIN), which is no end and no error.
  TempDir dir;
  const std::string text = filter_text();
  tool::Options options{dir.path()};
  options.stdin_piped = true;
  options.stdin_nonblocking = true;
  options.stdin_bytes = text;
  options.stdin_chunks = {1, 7, 3};
  const tool::Result r = tool::run({"-", "out.txt"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), converted(text)));
}

TEST(Filter, OutputNamedAsStandardOutputHoldsTheTextAlone) {
  SKIP_ON_WINDOWS_BUILD("/dev/stdout");
  // /dev/stdout on a pipe is the pipe the console writes to as well.
  TempDir dir;
  const std::string text = filter_text();
  write_file(dir / "in.txt", text);
  for (const char* output : {"/dev/stdout", "/proc/self/fd/1"}) {
    const tool::Result r = tool::run({"in.txt", output}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << output;
    EXPECT_TRUE(r.out == converted(text)) << output << ": " << r.out.size() << " bytes";
  }
}

// --help and --version end the run after the banner; an unknown option is an
// error; "--" ends the options; what remains are the names, counted as before.
TEST(Options, HelpVersionUnknownAndTheEndOfOptions) {
  const std::string banner = expected::banner();
  const std::string help = expected::help();
  const std::string unknown = banner + expected::sjis_console("オプションが違います\n") + help;
  const std::string wrong_count = banner + expected::sjis_console("引数の数が違います\n");
  const std::string full_help = banner + help + expected::options_help();
  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
  } cases[] = {
      {{"--help"}, 0, full_help},
      {{"--version"}, 0, banner},
      {{"--help", "a.txt"}, 0, full_help},
      {{"a.txt", "--version"}, 0, banner},
      {{"--version", "--help"}, 0, full_help},
      {{"-h"}, 1, unknown},
      {{"-x.txt"}, 1, unknown},
      {{"--helpx"}, 1, unknown},
      {{"---"}, 1, unknown},
      {{"a.txt", "b.txt", "-v"}, 1, unknown},
      {{"--help", "--bogus"}, 1, unknown},
      {{"--"}, 1, wrong_count},
      {{"--", "a.txt", "b.txt", "c.txt"}, 1, wrong_count},
      {{"--help", "a.txt", "b.txt", "c.txt"}, 0, full_help},
      // The options of the console: a value they do not know is an unknown option.
      {{"--progress", "a.txt", "b.txt"}, 1, unknown},
      {{"--progress=", "a.txt", "b.txt"}, 1, unknown},
      {{"--progress=BAR", "a.txt", "b.txt"}, 1, unknown},
      {{"--progress=marksx", "a.txt", "b.txt"}, 1, unknown},
      {{"-qq", "a.txt", "b.txt"}, 1, unknown},
      {{"--quiet=1", "a.txt", "b.txt"}, 1, unknown},
      {{"--progress=none", "--progress=marks", "a.txt", "b.txt"},
       0,
       expected::success("a.txt", "b.txt", 1)},
      {{"--progress=none", "a.txt", "b.txt"}, 0, expected::success("a.txt", "b.txt", 0)},
      // Quiet shows what --help and --version are asked for, and of the rest
      // the failures only.
      {{"-q", "--help"}, 0, full_help},
      {{"--version", "--quiet"}, 0, banner},
      {{"-q", "-x"}, 1, expected::sjis_console("オプションが違います\n")},
      {{"-q", "--help", "-x"}, 1, expected::sjis_console("オプションが違います\n")},
      {{"-q"}, 1, expected::sjis_console("引数の数が違います\n")},
      {{"-q", "a.txt", "b.txt"}, 0, ""},
      {{"a.txt", "--quiet", "b.txt"}, 0, ""},
      {{"a.txt", "--", "--help"}, 0, expected::success("a.txt", "--help", 1)},
  };
  for (const auto& c : cases) {
    TempDir dir;
    write_file(dir / "a.txt", to_sjis("ｱ\n"));
    const tool::Result r = tool::run(c.args, {dir.path()});
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    EXPECT_EQ(r.exit_code, c.status) << line;
    EXPECT_TRUE(same_bytes(r.out, c.out)) << line;
    EXPECT_TRUE(same_bytes(read_file(dir / "a.txt"), to_sjis("ｱ\n"))) << line;
    if (c.args.back() == "b.txt" && c.status == 0) {
      EXPECT_TRUE(same_bytes(read_file(dir / "b.txt"), to_sjis("ア\r\n"))) << line;
    }
  }
}

TEST(Options, DoubleDashLetsANameBeginWithADash) {
  TempDir dir;
  write_file(dir / "-x.txt", to_sjis("ﾃｽﾄ\n"));
  const tool::Result r = tool::run({"--", "-x.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("-x.txt", "-x.txt", 1)));
  EXPECT_TRUE(same_bytes(read_file(dir / "-x.txt"), to_sjis("テスト\r\n")));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"-x.txt"}));
}

}  // namespace
