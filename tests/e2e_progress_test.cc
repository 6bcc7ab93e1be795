// The console for people and for scripts: the progress bar on a terminal, the
// marks wherever the console is redirected, --progress and --quiet.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <regex>

#include "e2e_support.h"

namespace {

using namespace e2e;
using expected::Encoding;

/// What a run printed after " [進行状態]" and before the completion message:
/// the drawings of the bar, each after its carriage return. Fails the test
/// where the output is not `head`, drawings, then `tail`.
std::vector<std::string> drawings(const std::string& out, const std::string& head,
                                  const std::string& tail) {
  std::vector<std::string> lines;
  EXPECT_TRUE(out.starts_with(head)) << to_hex(out.substr(0, head.size() + 16));
  EXPECT_TRUE(out.ends_with(tail))
      << to_hex(out.substr(out.size() - std::min(out.size(), tail.size() + 16)));
  if (!out.starts_with(head) || !out.ends_with(tail) || out.size() < head.size() + tail.size()) {
    return lines;
  }
  const std::string middle = out.substr(head.size(), out.size() - head.size() - tail.size());
  EXPECT_TRUE(middle.empty() || middle[0] == '\r') << to_hex(middle.substr(0, 16));
  std::size_t at = 0;
  while (at < middle.size()) {
    const std::size_t next = middle.find('\r', at + 1);
    lines.push_back(middle.substr(at + 1, next == std::string::npos ? next : next - at - 1));
    at = next == std::string::npos ? middle.size() : next;
  }
  return lines;
}

/// The columns `line` takes on the screen: in Shift_JIS a column a byte.
std::size_t width(const std::string& line, Encoding encoding) {
  return encoding == Encoding::Utf8 ? to_sjis(line).size() : line.size();
}

/// `line` (UTF-8) as the console shows it.
std::string shown(const std::string& line, Encoding encoding) {
  return encoding == Encoding::Utf8 ? line : to_sjis(line);
}

std::string text_of_lines(std::size_t lines) {
  std::string text;
  text.reserve(lines * 2);
  for (std::size_t k = 0; k < lines; ++k) text += "a\n";
  return text;
}

/// The last drawing of the bar of a whole file whose size shows as `bytes`,
/// on a terminal `columns` wide: the share, a full bar over the rest of the
/// line (but its last column), the bytes.
std::string last_bar(int columns, const std::string& bytes) {
  const std::size_t bar = static_cast<std::size_t>(columns) - 1 - 11 - 5 - 3 - 1 - bytes.size();
  return " [進行状態] 100% [" + std::string(bar, '#') + "] " + bytes;
}

// Two million lines on a terminal: one line redrawn in place, ending at 100%,
// a few hundred bytes instead of the megabytes of marks.
TEST(ProgressBar, ATwoMillionLineFileEndsAtOneHundredPercentInAFewKilobytes) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal");
  TempDir dir;
  const std::string text = text_of_lines(2000000);  // 4,000,000 bytes: 3.8 MiB
  write_file(dir / "in.txt", text);
  const std::regex running(
      R"(^ \[進行状態\] +\d+% \[#*\.*\] +[\d.]+/3\.8 MiB +[\d.]+ (B|KiB|MiB|GiB)/s 残り +(\d+:\d\d|--:--)$)");
  for (const auto& [env, encoding] :
       {std::pair{"LC_ALL=C", Encoding::ShiftJis}, std::pair{"LC_ALL=C.UTF-8", Encoding::Utf8}}) {
    SCOPED_TRACE(env);
    tool::Options options{dir.path()};
    options.terminal = true;
    options.env = {env};
    const tool::Result r = tool::run({"in.txt", "out.txt"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(read_file(dir / "out.txt") == converted(text));
    EXPECT_LT(r.out.size(), 4096u) << "the marks would be " << 2000000 * 3 << " bytes";
    const std::vector<std::string> lines = drawings(
        r.out, expected::opened("in.txt", "out.txt", encoding),
        "\r" + shown(last_bar(80, "3.8/3.8 MiB"), encoding) + expected::finished(encoding));
    // A fresh pseudo-terminal tells no width: 80 columns are taken.
    for (const std::string& line : lines) {
      EXPECT_EQ(width(line, encoding), 79u) << line;
      if (encoding == Encoding::Utf8) {
        EXPECT_TRUE(std::regex_match(line, running)) << line;
      }
    }
  }
}

// The drawings of a run that takes its time: the share, the bar, the bytes,
// the rate and the time left, all in the width, at most ten a second.
TEST(ProgressBar, ARunThatWaitsIsRedrawnWithItsFigures) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal");
  TempDir dir;
  const std::string text = text_of_lines(2000000);
  write_file(dir / "in.txt", text);
  tool::Options options{dir.path()};
  options.stderr_terminal = true;
  options.terminal_columns = 100;
  options.env = {"LC_ALL=C.UTF-8"};
  // The converted text is not read for 300 ms: the run waits meanwhile.
  options.stdout_kind = tool::Options::Stdout::NonBlockingLate;
  const auto start = std::chrono::steady_clock::now();
  const tool::Result r = tool::run({"in.txt", "-"}, options);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out == converted(text));
  const std::vector<std::string> lines =
      drawings(r.err, expected::opened("in.txt", "-", Encoding::Utf8),
               "\r" + last_bar(100, "3.8/3.8 MiB") + expected::finished(Encoding::Utf8));
  ASSERT_GE(lines.size(), 1u) << "drawn only at the end";
  const std::regex running(
      R"(^ \[進行状態\] +(\d+)% \[(#*)\.*\] +[\d.]+/3\.8 MiB +[\d.]+ (B|KiB|MiB|GiB)/s 残り +(\d+:\d\d|--:--)$)");
  for (const std::string& line : lines) {
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, running)) << line;
    EXPECT_EQ(width(line, Encoding::Utf8), 99u) << line;
    if (m.size() > 2) {
      EXPECT_LT(std::stoi(m[1].str()), 100) << line;
    }
  }
  EXPECT_LE(lines.size(), static_cast<std::size_t>(elapsed / std::chrono::milliseconds(100)) + 1);
}

// A narrow terminal gets a shorter bar, then fewer figures, never a line that
// reaches its last column.
TEST(ProgressBar, FitsTheTerminalsWidth) {
  // Under Wine the pseudo-terminal is the Windows build's console, in code
  // page 932, which shows and hides the cursor around its drawing.
  const bool windows = tool::testing_windows_build();
  const Encoding encoding = windows ? Encoding::ShiftJis : Encoding::Utf8;
  TempDir dir;
  const std::string text = text_of_lines(20000);  // 40,000 bytes: 39.0 KiB
  write_file(dir / "in.txt", text);
  const struct {
    unsigned short columns;
    std::string last;
  } cases[] = {
      {20, " [進行状態] 100%"},
      {30, " [進行状態] 100% [##########]"},
      {41, " [進行状態] 100% [" + std::string(21, '#') + "]"},
      {43, " [進行状態] 100% [" + std::string(23, '#') + "]"},
      {44, " [進行状態] 100% [##########] 39.0/39.0 KiB"},
      {132, last_bar(132, "39.0/39.0 KiB")},
      // Of a wider terminal the first 512 columns are used.
      {1000, last_bar(512, "39.0/39.0 KiB")},
  };
  for (const auto& c : cases) {
    // Wine's console breaks a line wider than the terminal itself: the
    // banner, 38 columns, on the narrower ones.
    if (windows && c.columns < 40) continue;
    SCOPED_TRACE(std::to_string(c.columns) + " columns");
    tool::Options options{dir.path()};
    options.terminal = true;
    options.terminal_columns = c.columns;
    if (!windows) options.env = {"LC_ALL=C.UTF-8"};
    const tool::Result r = tool::run({"in.txt", "out.txt"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(read_file(dir / "out.txt") == converted(text));
    // A bar fills the line; the share alone is all that fits at 20 columns.
    EXPECT_EQ(width(c.last, Encoding::Utf8),
              c.columns == 20 ? 16u : std::min<std::size_t>(c.columns, 512) - 1);
    const std::string out =
        windows ? std::regex_replace(r.out, std::regex("\x1b\\[\\?25[hl]"), "") : r.out;
    for (const std::string& line :
         drawings(out, expected::opened("in.txt", "out.txt", encoding),
                  "\r" + shown(c.last, encoding) + expected::finished(encoding))) {
      EXPECT_LE(width(line, encoding), c.columns - 1u) << line;
    }
  }
}

// Standard input may hold any amount: the bytes read and the rate, no share.
// A window narrowed during the run is followed from the next drawing on.
TEST(ProgressBar, StandardInputOfUnknownSizeAndAResize) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal");
  TempDir dir;
  const std::string text = text_of_lines(500000);  // 1,000,000 bytes: 976.5 KiB
  tool::Options options{dir.path()};
  options.terminal = true;
  options.env = {"LC_ALL=C.UTF-8"};
  options.stdin_piped = true;
  options.stdin_bytes = text;
  options.stdin_chunks = {100000};
  options.stdin_pause_ms = 100;  // ten writes, a second in all
  options.resize_after_ms = 500;
  options.resize_columns = 30;
  const auto start = std::chrono::steady_clock::now();
  const tool::Result r = tool::run({"-", "out.txt"}, options);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(read_file(dir / "out.txt") == converted(text));
  // The last drawing is the bytes alone; at 30 columns the rate has no room,
  // and the spaces cover what the drawing before left.
  const std::string last = " [進行状態]  976.5 KiB";
  const std::string head = expected::opened("-", "out.txt", Encoding::Utf8);
  const std::string tail = expected::finished(Encoding::Utf8);
  ASSERT_TRUE(r.out.ends_with(tail));
  const std::size_t last_at = r.out.rfind('\r', r.out.size() - tail.size() - 1);
  ASSERT_NE(last_at, std::string::npos);
  const std::string last_drawn =
      r.out.substr(last_at + 1, r.out.size() - tail.size() - last_at - 1);
  EXPECT_TRUE(last_drawn == last || last_drawn == last + std::string(29 - 22, ' '))
      << last_drawn << "\n"
      << r.out;
  const std::vector<std::string> lines = drawings(r.out, head, "\r" + last_drawn + tail);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_LE(lines.size(), static_cast<std::size_t>(elapsed / std::chrono::milliseconds(100)) + 1);
  // At 80 columns, before the resize: the bytes and the rate.
  const std::regex wide(R"(^ \[進行状態\] +[\d.]+ (B|KiB) +[\d.]+ (B|KiB|MiB)/s$)");
  EXPECT_TRUE(std::regex_match(lines.front(), wide)) << lines.front();
  EXPECT_EQ(width(lines.front(), Encoding::Utf8), 35u);
  // After it, each drawing fits in 29 columns, and no drawing comes back wider.
  const std::regex narrow(R"(^ \[進行状態\] +[\d.]+ (B|KiB) *$)");
  bool narrowed = false;
  for (const std::string& line : lines) {
    if (std::regex_match(line, narrow)) narrowed = true;
    if (narrowed) {
      EXPECT_TRUE(std::regex_match(line, narrow)) << line;
      EXPECT_EQ(width(line, Encoding::Utf8), 29u) << line;
    } else {
      EXPECT_TRUE(std::regex_match(line, wide)) << line;
    }
  }
  EXPECT_TRUE(narrowed || last_drawn == last) << "a drawing after the resize";
}

// --progress chooses on a terminal or not; without it a redirected console
// shows the marks exactly as before.
TEST(ProgressBar, TheOptionChoosesOnATerminalOrNot) {
  TempDir dir;
  const std::string text = to_sjis("ｶﾞｲﾄﾞ\r\n１２３\r\n") + std::string(5000, 'x');  // 5,015 bytes
  write_file(dir / "in.txt", text);
  const std::string head = expected::opened("in.txt", "out.txt");
  const std::string tail = expected::finished();
  const std::string bar = "\r" + to_sjis(last_bar(80, "4.8/4.8 KiB"));
  const struct {
    bool terminal;
    std::vector<std::string> options;
    std::string console;
  } cases[] = {
      {true, {"--progress=marks"}, head + expected::marks(4) + tail},
      {true, {"--progress=none"}, head + tail},
      {true, {"--progress=marks", "--progress=bar"}, head + bar + tail},
      {true, {}, head + bar + tail},
      {false, {}, head + expected::marks(4) + tail},
      {false, {"--progress=marks"}, head + expected::marks(4) + tail},
      {false, {"--progress=none"}, head + tail},
      {false, {"--progress=bar"}, head + bar + tail},
  };
  for (const auto& c : cases) {
    if (c.terminal && tool::testing_windows_build()) continue;  // no pseudo-terminal there
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.txt", "out.txt"});
    std::string line = c.terminal ? "terminal:" : "pipe:";
    for (const std::string& a : c.options) line += " " + a;
    tool::Options options{dir.path()};
    options.terminal = c.terminal;
    options.env = {"LC_ALL=C"};
    const tool::Result r = tool::run(args, options);
    EXPECT_EQ(r.exit_code, 0) << line;
    EXPECT_EQ(to_hex(r.out), to_hex(c.console)) << line;
    EXPECT_TRUE(read_file(dir / "out.txt") == converted(text)) << line;
  }
}

// In a filter form the console is on standard error: a bar where that is a
// terminal, but the marks where the converted text goes to a terminal too,
// since the text would break a line redrawn in place.
TEST(ProgressBar, AFilterToATerminalKeepsTheMarks) {
  SKIP_ON_WINDOWS_BUILD("a pseudo-terminal");
  TempDir dir;
  const std::string text = to_sjis("ｶﾞｲﾄﾞ\r\n１２３\r\n");  // 15 bytes
  write_file(dir / "in.txt", text);
  const std::string head = expected::opened("in.txt", "-");
  const std::string tail = expected::finished();
  const struct {
    bool stdout_terminal;
    std::vector<std::string> options;
    std::string console;
  } cases[] = {
      {false, {}, head + "\r" + to_sjis(last_bar(80, "15/15 B")) + tail},
      {true, {}, head + expected::marks(2) + tail},
      {true, {"--progress=bar"}, head + "\r" + to_sjis(last_bar(80, "15/15 B")) + tail},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"in.txt", "-"});
    tool::Options options{dir.path()};
    options.terminal = c.stdout_terminal;
    options.stderr_terminal = true;
    options.env = {"LC_ALL=C"};
    const tool::Result r = tool::run(args, options);
    EXPECT_EQ(r.exit_code, 0) << c.stdout_terminal;
    EXPECT_EQ(to_hex(r.out), to_hex(converted(text))) << c.stdout_terminal;
    EXPECT_EQ(to_hex(r.err), to_hex(c.console)) << c.stdout_terminal;
  }
}

// A Windows console gets the bar through WriteConsoleW, in the console
// window's width. Under Wine a pseudo-terminal is such a console; Wine's
// console adds escape sequences that hide and show the cursor around each
// write, which are taken out here.
TEST(ProgressBar, AWindowsConsoleGetsTheBar) {
  if (!tool::testing_windows_build()) GTEST_SKIP() << "a Windows console, under Wine";
  TempDir dir;
  const std::string text = text_of_lines(20000);  // 40,000 bytes: 39.0 KiB
  write_file(dir / "in.txt", text);
  tool::Options options{dir.path()};
  options.terminal = true;
  options.terminal_columns = 60;
  const tool::Result r = tool::run({"in.txt", "out.txt"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(read_file(dir / "out.txt") == converted(text));
  const std::string out = std::regex_replace(r.out, std::regex("\x1b\\[\\?25[hl]"), "");
  const std::vector<std::string> lines =
      drawings(out, expected::opened("in.txt", "out.txt"),
               "\r" + to_sjis(last_bar(60, "39.0/39.0 KiB")) + expected::finished());
  for (const std::string& line : lines) EXPECT_LE(line.size(), 59u) << line;
}

// Redirected, every form shows what it showed before the bar: the marks.
TEST(ProgressBar, RedirectedEveryFormShowsTheMarks) {
  TempDir dir;
  const std::string text = to_sjis("ｱ\r\n") + std::string(9000, 'y') + "\r\n";  // 4 pieces
  const struct {
    std::vector<std::string> args;
    bool from_stdin;
    bool console_on_stderr;
    std::string output_shown;
  } cases[] = {
      {{"in.txt", "out.txt"}, false, false, "out.txt"},
      {{"in.txt"}, false, false, "in.txt"},
      {{"-", "out.txt"}, true, false, "out.txt"},
      {{"in.txt", "-"}, false, true, "-"},
      {{"-"}, true, true, "-"},
  };
  for (const auto& c : cases) {
    const std::string input = c.from_stdin ? "-" : "in.txt";
    SCOPED_TRACE(input + (c.args.size() == 2 ? " " + c.args[1] : ""));
    write_file(dir / "in.txt", text);
    tool::Options options{dir.path()};
    if (c.from_stdin) options.stdin_file = dir / "in.txt";
    const tool::Result r = tool::run(c.args, options);
    EXPECT_EQ(r.exit_code, 0);
    const std::string console = c.console_on_stderr ? r.err : r.out;
    EXPECT_EQ(to_hex(console), to_hex(expected::success(input, c.output_shown, 4)));
  }
}

// Quiet: the message of a failure alone, with the exit status it had; nothing
// at all from a run that succeeds. The same on a terminal.
TEST(Quiet, ShowsTheFailureMessageAloneAndNothingElse) {
  TempDir dir;
  write_file(dir / "in.txt", to_sjis("ｱ\r\n"));
  write_file(dir / "ro.txt", "old");
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  const struct {
    std::vector<std::string> args;
    int status;
    std::string message;  ///< "" where the message names the kept result
  } cases[] = {
      {{"missing.txt", "out.txt"}, 1, expected::sjis_console("入力ファイルがオープンできません\n")},
      {{"missing.txt"}, 1, expected::sjis_console("入力ファイルがオープンできません\n")},
      {{"in.txt", "ro.txt"}, 1, expected::sjis_console("出力ファイルがオープンできません\n")},
      {{"in.txt", "in.txt"}, 1, expected::sjis_console("入力ファイルと出力ファイルが同じです\n")},
      {{"in.txt", "a", "b"}, 1, expected::sjis_console("引数の数が違います\n")},
      {{"ro.txt"}, 1, ""},
      {{"in.txt", "out.txt"}, 0, ""},
  };
  for (bool terminal : {false, true}) {
    if (terminal && tool::testing_windows_build()) continue;
    for (const auto& c : cases) {
      std::string line = terminal ? "terminal:" : "pipe:";
      for (const std::string& a : c.args) line += " " + a;
      for (const std::string& name : tool::temp_files(dir.path())) {
        std::remove((dir / name).c_str());
      }
      tool::Options options{dir.path()};
      options.terminal = terminal;
      options.env = {"LC_ALL=C"};
      const tool::Result loud = tool::run(c.args, options);
      for (const std::string& name : tool::temp_files(dir.path())) {
        std::remove((dir / name).c_str());
      }
      std::vector<std::string> args = {"--quiet"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      const tool::Result quiet = tool::run(args, options);
      EXPECT_EQ(quiet.exit_code, c.status) << line;
      EXPECT_EQ(loud.exit_code, c.status) << line;
      std::string message = c.message;
      if (c.args == std::vector<std::string>{"ro.txt"}) {
        // A kept result: its name is the one thing the user must be told.
        const std::vector<std::string> kept = tool::temp_files(dir.path());
        ASSERT_EQ(kept.size(), 1u) << line;
        message = expected::not_replaced(kept[0]);
        EXPECT_EQ(read_file(dir / kept[0]), "old") << line;
      }
      EXPECT_EQ(to_hex(quiet.out), to_hex(message)) << line;
      // The diagnostic of a failure is there, quiet or not (a kept result's
      // names the run's own file); a success has none.
      if (c.args == std::vector<std::string>{"ro.txt"}) {
        EXPECT_EQ(quiet.err,
                  "mojiyose: ro.txt: not replaced (read-only file); the converted "
                  "text is in " +
                      tool::temp_files(dir.path())[0] + "\n")
            << line;
      } else {
        EXPECT_EQ(quiet.err, loud.err) << line;
      }
      EXPECT_EQ(quiet.err.starts_with("mojiyose: "), c.status != 0) << line;
      if (c.status == 0) {
        EXPECT_EQ(quiet.err, "") << line;
      }
      // The message is the one the run without --quiet ends with.
      if (c.status != 0 && c.args != std::vector<std::string>{"ro.txt"}) {
        EXPECT_TRUE(loud.out.ends_with(message)) << line;
        EXPECT_GT(loud.out.size(), message.size()) << line;
      }
    }
  }
  EXPECT_EQ(read_file(dir / "out.txt"), to_sjis("ア\r\n"));
  EXPECT_EQ(read_file(dir / "ro.txt"), "old");
}

// What the man page tells of a log: a redirected run writes a mark a line, a
// byte in Shift_JIS and three in UTF-8 (a file of 20-byte lines writes a
// twentieth of its size, three twentieths under a UTF-8 locale), and
// --progress=none and -q leave them out, the one keeping every message.
TEST(Marks, ALogGetsOneALineUnlessLeftOut) {
  TempDir dir;
  constexpr std::size_t LINES = 50000;
  std::string text;
  for (std::size_t k = 0; k < LINES; ++k) text += to_sjis("12345,ｶﾞｲﾄﾞ,ABCDEF\r\n");
  ASSERT_EQ(text.size(), 20 * LINES);
  write_file(dir / "big.csv", text);
  const struct {
    std::vector<std::string> args;
    const char* locale;
    std::string log;
  } cases[] = {
      {{"big.csv", "out.csv"}, "LC_ALL=C", expected::success("big.csv", "out.csv", LINES)},
      {{"big.csv", "out.csv"},
       "LC_ALL=C.UTF-8",
       expected::success("big.csv", "out.csv", LINES, expected::under_locale(true))},
      {{"--progress=none", "big.csv", "out.csv"},
       "LC_ALL=C",
       expected::success("big.csv", "out.csv", 0)},
      {{"-q", "big.csv", "out.csv"}, "LC_ALL=C", ""},
  };
  for (const auto& c : cases) {
    const std::string where = c.args[0] + " " + c.locale;
    tool::Options options{dir.path()};
    options.env = {c.locale};
    options.stdout_kind = tool::Options::Stdout::File;
    options.stdout_file = dir / "log.txt";
    const tool::Result r = tool::run(c.args, options);
    EXPECT_EQ(r.exit_code, 0) << where << "\n" << r.err;
    EXPECT_TRUE(same_bytes(read_file(dir / "log.txt"), c.log)) << where;
    EXPECT_TRUE(read_file(dir / "out.csv") == converted(text)) << where;
  }
}

// Quiet in a filter form: the converted text on standard output, nothing on
// standard error.
TEST(Quiet, AFilterGivesTheTextAlone) {
  TempDir dir;
  tool::Options options{dir.path()};
  options.stdin_piped = true;
  options.stdin_bytes = to_sjis("ｶﾞｲﾄﾞ\r\n");
  const tool::Result r = tool::run({"-q", "-"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, to_sjis("ガイド\r\n"));
  EXPECT_EQ(r.err, "");
}

}  // namespace
