// The check mode's report as it is written, end to end: a report of many
// batches whole and in order, on one processor and on all, to a pipe and to a
// file; on a terminal, each line as it is found; a report that cannot be
// written; an interruption while it waits on a pipe nobody reads; the threads
// a check starts, as many for many files as for one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_support.h"

namespace {

using namespace e2e;

tool::Options report_options(const std::string& dir) {
  tool::Options o{dir};
  o.env = {"LC_ALL=C.UTF-8"};
  return o;
}

/// The report's encoding: UTF-8 under a UTF-8 locale; the Windows build
/// writes a redirected stream in code page 932.
std::string shown(const std::string& utf8) {
  return tool::testing_windows_build() ? to_sjis(utf8) : utf8;
}

/// A Shift_JIS text of `lines` lines, two of every three with a change at a
/// column that moves, and the report of it under `name` (its summary last).
struct Checked {
  std::string text;
  std::string report;
};
Checked checked_text(const std::string& name, int lines) {
  Checked c;
  int changed = 0;
  for (int k = 1; k <= lines; ++k) {
    const int column = k % 7 + 1;
    const std::string lead(static_cast<std::size_t>(column - 1), 'a');
    if (k % 3 == 0) {
      c.text += lead + "plain\r\n";
      continue;
    }
    const std::string character = k % 3 == 1 ? "ｶﾞ" : "Ａ";
    c.text += lead + to_sjis(character + "x漢") + "\r\n";
    c.report += name + ":" + std::to_string(k) + ":" + std::to_string(column) + ": " +
                shown(character) + "\n";
    ++changed;
  }
  c.report += name + ": " + std::to_string(changed) + " lines would change\n";
  return c;
}

TEST(CheckReport, AReportOfManyBatchesIsWholeAndInOrder) {
  // Reports of several MB (many batches, written beside the finding where
  // there is more than one processor), a small one between them, to a pipe
  // and to a file, on every processor and on one (no thread).
  TempDir dir;
  const Checked big = checked_text("big.txt", 300000);
  const Checked small = checked_text("small.txt", 2);
  const Checked other = checked_text("other.txt", 200000);
  write_file(dir / "big.txt", big.text);
  write_file(dir / "small.txt", small.text);
  write_file(dir / "other.txt", other.text);
  const std::string want = big.report + small.report + other.report;
  ASSERT_GT(want.size(), 4u * 1024 * 1024);
  std::vector<std::vector<std::string>> wrappers = {{}};
  if (std::system("taskset -c 0 true >/dev/null 2>&1") == 0) {
    wrappers.push_back({"taskset", "-c", "0"});
  }
  for (const auto& wrapper : wrappers) {
    for (const bool to_file : {false, true}) {
      tool::Options o = report_options(dir.path());
      o.wrapper = wrapper;
      if (to_file) {
        o.stdout_kind = tool::Options::Stdout::File;
        o.stdout_file = dir / "report.out";
      }
      const tool::Result r = tool::run({"--check", "big.txt", "small.txt", "other.txt"}, o);
      const std::string where = std::string(wrapper.empty() ? "all processors" : "one processor") +
                                (to_file ? ", to a file" : ", to a pipe");
      EXPECT_EQ(r.exit_code, 1) << where;
      const std::string got = to_file ? read_file(dir / "report.out") : r.out;
      EXPECT_EQ(got.size(), want.size()) << where;
      EXPECT_TRUE(got == want) << where;
      EXPECT_TRUE(same_bytes(r.err, expected::banner(expected::under_locale(true)))) << where;
    }
  }
  EXPECT_EQ(read_file(dir / "big.txt"), big.text);
}

TEST(CheckReport, TheTextModesChangesAreReportedInWords) {
  // DOS text (ASCII and Shift_JIS by default): a LF written as CR LF, a CR
  // dropped, the Ctrl-Z that ends the text, each shown in words.
  const struct {
    std::string in;
    std::string out;
  } runs[] = {
      {"abc\n", "-:1:4: LF (written as CR LF)\n-: 1 line would change\n"},
      {"abc\x1A"
       "def\n",
       "-:1:4: Ctrl-Z (ends the text)\n-: 1 line would change\n"},
      {to_sjis("漢字\r\nab\rc\r\n\n"),
       "-:2:3: CR (dropped)\n-:3:1: LF (written as CR LF)\n-: 2 lines would change\n"},
  };
  TempDir dir;
  for (const auto& run : runs) {
    tool::Options o = report_options(dir.path());
    o.stdin_piped = true;
    o.stdin_bytes = run.in;
    const tool::Result r = tool::run({"--check", "-"}, o);
    EXPECT_EQ(r.exit_code, 1) << to_hex(run.in);
    EXPECT_EQ(r.out, run.out) << to_hex(run.in);
  }
}

TEST(CheckReport, TheStatusSaysWhetherTheConversionChangesTheFile) {
  // Each file checked, then converted to a file of its own: the check's
  // status is 1 exactly where the conversion's bytes are not the file's.
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> options;
  } files[] = {
      {"CR LF lines", "abc\r\nxyz\r\n", {}},
      {"a LF alone", "abc\r\nxyz\n", {}},
      {"no line end", "abc", {}},
      {"nothing", "", {}},
      {"a CR alone", "ab\rc\r\n", {}},
      {"a CR last", "abc\r", {}},
      {"a Ctrl-Z last", "abc\r\n\x1A", {}},
      {"a Ctrl-Z within",
       "abc\x1A"
       "def",
       {}},
      {"Shift_JIS, CR LF", to_sjis("漢字\r\nかな\r\n"), {}},
      {"Shift_JIS, LF", to_sjis("漢字\r\nかな\n"), {}},
      {"Shift_JIS, a katakana", to_sjis("漢ｶ\r\n"), {}},
      {"UTF-8 keeps its line ends", "漢字\nab\rc\x1A\r\r\n", {}},
      {"UTF-8 after a window of ASCII and a CR", "a\r\n" + std::string(70000, 'y') + "\r漢\n", {}},
      {"UTF-8 after a window of ASCII", "a\r\n" + std::string(70000, 'y') + "漢\r\n", {}},
      {"UTF-8, a katakana", "漢ｶ\r\n", {}},
      {"UTF-8 as DOS text, CR LF", "漢字\r\n", {"--eol=dos"}},
      {"UTF-8 as DOS text, LF", "漢字\n", {"--eol=dos"}},
      {"Shift_JIS kept as it is", to_sjis("漢字\nab\rc\x1A\n"), {"--eol=keep"}},
      {"Shift_JIS kept, a katakana", to_sjis("漢ｶ\n"), {"--eol=keep"}},
  };
  TempDir dir;
  for (const auto& f : files) {
    write_file(dir / "in.txt", f.text);
    std::vector<std::string> check = {"--check"}, convert;
    for (const std::string& o : f.options) {
      check.push_back(o);
      convert.push_back(o);
    }
    check.push_back("in.txt");
    convert.push_back("in.txt");
    convert.push_back("out.txt");
    const tool::Result checked = tool::run(check, report_options(dir.path()));
    const tool::Result converted = tool::run(convert, report_options(dir.path()));
    ASSERT_EQ(converted.exit_code, 0) << f.name;
    const bool changes = read_file(dir / "out.txt") != f.text;
    EXPECT_EQ(checked.exit_code, changes ? 1 : 0) << f.name << ": " << checked.out;
    ::unlink((dir / "out.txt").c_str());
  }
}

TEST(CheckReport, AReportThatCannotBeWrittenEndsTheRunWithTrouble) {
  SKIP_ON_WINDOWS_BUILD("/dev/full and a pipe's reader");
  TempDir dir;
  const Checked big = checked_text("big.txt", 300000);
  write_file(dir / "big.txt", big.text);
  write_file(dir / "clean.txt", "plain\n");
  using Kind = tool::Options::Stdout;
  // The diagnostic after the banner says why.
  const struct {
    Kind kind;
    const char* reason;
  } kinds[] = {{Kind::DevFull, "No space left on device"},
               {Kind::Closed, "Bad file descriptor"},
               {Kind::ReaderGone, "Broken pipe"},
               {Kind::ReaderLeaves, "Broken pipe"}};
  for (const auto& k : kinds) {
    tool::Options o = report_options(dir.path());
    o.stdout_kind = k.kind;
    o.time_limit_seconds = 60;
    // The run ends there: the file after it is not checked.
    const tool::Result r = tool::run({"--check", "big.txt", "clean.txt"}, o);
    EXPECT_FALSE(r.timed_out) << static_cast<int>(k.kind);
    EXPECT_EQ(r.exit_code, 2) << static_cast<int>(k.kind);
    EXPECT_TRUE(same_bytes(r.err, expected::banner(expected::Encoding::Utf8) +
                                      "mojiyose: write error: " + k.reason + "\n"))
        << static_cast<int>(k.kind);
  }
  EXPECT_EQ(read_file(dir / "big.txt"), big.text);
  EXPECT_EQ(tool::list_dir(dir.path()), only({"big.txt", "clean.txt"}));
}

TEST(CheckReport, AReportWhoseReaderHasGoneEndsTheRunThoughTheTextGoesOn) {
  // `yes ｱ | mojiyose --check - | head -c 16`: standard input never ends, and
  // once the reader has gone the run ends, with trouble, rather than read on.
  SKIP_ON_WINDOWS_BUILD("a shell's pipeline");
  TempDir dir;
  const std::string command =
      "cd '" + dir.path() + "' && yes \"$(printf '\\261')\" | { timeout 30 " +
      tool::shell_command() + " --check - 2>/dev/null; echo $? > status; } | head -c 16 > head.out";
  ASSERT_EQ(WEXITSTATUS(std::system(command.c_str())), 0);
  EXPECT_EQ(read_file(dir / "status"), "2\n") << "124: still reading when timeout ended it";
  const std::string head = read_file(dir / "head.out");
  EXPECT_EQ(head.size(), 16u);
  EXPECT_EQ(head.substr(0, 7), "-:1:1: ");
}

TEST(CheckReport, AFileTheReportIsAppendedToIsNotRead) {
  // `mojiyose --check big.txt >> big.txt`: read, the file would take its own
  // report lines back and grow until the disk is full (here until the limit
  // on a file's size). It is not read; its summary says so, and it gets
  // nothing else. The files beside it are checked. Under Wine, where a limit
  // on a file's size would end Wine itself, the time limit stands in for it.
  TempDir dir;
  const Checked big = checked_text("big.txt", 300000);
  const Checked small = checked_text("small.txt", 40);
  write_file(dir / "big.txt", big.text);
  write_file(dir / "small.txt", small.text);
  tool::Options o = report_options(dir.path());
  o.stdout_kind = tool::Options::Stdout::File;
  o.stdout_file = dir / "big.txt";
  o.stdout_flags = O_WRONLY | O_APPEND;
  // The right run takes a fraction of a second; the wrong one, unlimited,
  // fills the disk at its speed: ten seconds of that under Wine.
  const bool windows = tool::testing_windows_build();
  if (!windows) o.file_size_limit = 64 << 20;
  o.time_limit_seconds = windows ? 10 : 60;
  const tool::Result r = tool::run({"--check", "small.txt", "big.txt"}, o);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 2);
  const std::string want = big.text + small.report + "big.txt: cannot be read\n";
  const std::string got = read_file(dir / "big.txt");
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
  EXPECT_EQ(read_file(dir / "small.txt"), small.text);
}

TEST(CheckReport, AFileThatMemoryRunsShortForSaysSoAndTheNextIsChecked) {
  REQUIRE_ADDRESS_SPACE_LIMITS();
  // Under an address-space limit (ulimit -v) the report's thread, a part's
  // finder or the report's storage may not be had. Whatever the limit, each
  // file named ends with its summary: its lines would change, or memory ran
  // short for it (its lines found until then come before), and the next file
  // is checked; the exit status is 2 exactly where memory ran short. Some
  // limit here is too little, and the most is enough. (Below some limit the
  // program cannot even be loaded: prlimit's exec fails.)
  TempDir dir;
  const Checked big = checked_text("big.txt", 300000);
  const Checked small = checked_text("small.txt", 3);
  write_file(dir / "big.txt", big.text);
  write_file(dir / "small.txt", small.text);
  const std::string short_of_memory = ": cannot be checked: out of memory\n";
  bool ran_short = false;
  bool whole = false;
  for (const int mib : {8, 12, 16, 20, 24, 32, 40, 48, 56, 64, 96, 256}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
    tool::Options o = report_options(dir.path());
    o.stdout_kind = tool::Options::Stdout::File;
    o.stdout_file = dir / "report.out";
    o.wrapper = {"prlimit", "--as=" + std::to_string(mib << 20), "--"};
    o.time_limit_seconds = 60;
    const tool::Result r = tool::run({"--check", "big.txt", "small.txt", "big.txt"}, o);
    EXPECT_EQ(r.signal, 0) << r.err;
    if (r.exit_code == 127 && !ran_short && !whole) continue;  // not loaded
    const std::string got = read_file(dir / "report.out");
    // The report, file by file: each file's lines are a start of its own
    // report, then its summary.
    std::size_t at = 0;
    bool short_here = false;
    for (const Checked* file : {&big, &small, &big}) {
      const std::string name = file == &small ? "small.txt" : "big.txt";
      const std::string summary = file->report.substr(file->report.rfind(name + ": "));
      const std::string lines = file->report.substr(0, file->report.size() - summary.size());
      if (got.compare(at, lines.size() + summary.size(), lines + summary) == 0) {
        at += lines.size() + summary.size();
        continue;
      }
      const std::size_t end = got.find(name + short_of_memory, at);
      ASSERT_NE(end, std::string::npos) << "no summary for " << name << " after byte " << at;
      EXPECT_EQ(lines.compare(0, end - at, got, at, end - at), 0) << name << "'s lines";
      at = end + name.size() + short_of_memory.size();
      short_here = true;
    }
    EXPECT_EQ(at, got.size()) << "more after the last summary";
    EXPECT_EQ(r.exit_code, short_here ? 2 : 1);
    if (short_here) ran_short = true;
    if (mib == 256) whole = !short_here && r.exit_code == 1;
  }
  EXPECT_TRUE(ran_short) << "no limit was too little";
  EXPECT_TRUE(whole) << "the most room was not enough";
  EXPECT_EQ(read_file(dir / "big.txt"), big.text);
}

/// Reads `fd` into `got` until it holds `want` or `seconds` pass; whether it does.
bool read_until(int fd, const std::string& want, std::string& got, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (got.find(want) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

TEST(CheckReport, OnATerminalEachLineComesAsItIsFound) {
  // Standard input stays open after its first line: the line's report must
  // reach the terminal before any more text comes, or the end of the text.
  // (The reading is chosen: detected, it is decided on a window of 64 KiB of
  // the text, or on all of it where it is shorter, and the report waits for
  // that.)
  SKIP_ON_WINDOWS_BUILD("a POSIX pseudo-terminal");
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  const std::string command = "exec " + tool::shell_command() + " --check --encoding=sjis -";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(input[0], 0) < 0 || dup2(slave, 1) < 0) _exit(127);
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 2) < 0) _exit(127);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  const std::string first = to_sjis("ab ｶﾞ\r\n");
  ASSERT_EQ(write(input[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  std::string got;
  // The terminal turns each LF into CR LF.
  const std::string line = "-:1:4: " + std::string("ｶﾞ") + "\r\n";
  EXPECT_TRUE(read_until(master, line, got, 10)) << "seen: " << got;
  const std::string second = to_sjis("Ａ\r\n");
  ASSERT_EQ(write(input[1], second.data(), second.size()), static_cast<ssize_t>(second.size()));
  EXPECT_TRUE(read_until(master, "-:2:1: " + std::string("Ａ") + "\r\n", got, 10))
      << "seen: " << got;
  close(input[1]);
  EXPECT_TRUE(read_until(master, "-: 2 lines would change\r\n", got, 10)) << "seen: " << got;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(got, line + "-:2:1: Ａ\r\n-: 2 lines would change\r\n");
}

/// The threads started (clone calls that succeeded) in a trace of
/// `trace=clone,clone3`.
int threads_started(const std::string& trace) {
  std::ifstream in(trace);
  const std::regex started(R"re(clone3?\(.*\) = [1-9])re");
  int n = 0;
  for (std::string line; std::getline(in, line);) {
    if (std::regex_search(line, started)) ++n;
  }
  return n;
}

TEST(CheckReport, ManyFilesStartNoMoreThreadsThanOne) {
  // Files of several blocks, each read ahead on four processors or more (on
  // fewer there is no reading ahead, and the count is the same all the
  // more): the run's reading thread, its report's and its finder's serve
  // every file, none is started a file.
  SKIP_ON_WINDOWS_BUILD("strace traces Linux runs");
  SKIP_UNDER_EMULATOR("strace traces the emulator's own threads");
  REQUIRE_CAPABILITY(std::system("strace -V >/dev/null 2>&1") == 0, "strace");
  TempDir dir;
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt"};
  std::string want;
  for (const std::string& name : names) {
    const Checked c = checked_text(name, 250000);
    ASSERT_GT(c.text.size(), 2u << 20);
    write_file(dir / name, c.text);
    want += c.report;
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  int started[2] = {0, 0};
  for (const bool all : {false, true}) {
    const std::string trace = dir / (all ? "all.trace" : "one.trace");
    tool::Options o = report_options(dir.path());
    // LeakSanitizer cannot work under a tracer.
    o.wrapper = {"env",
                 std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
                 "strace",
                 "-f",
                 "-qq",
                 "-o",
                 trace,
                 "-e",
                 "trace=clone,clone3"};
    std::vector<std::string> args = {"--check"};
    args.insert(args.end(), names.begin(), all ? names.end() : names.begin() + 1);
    const tool::Result r = tool::run(args, o);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out == (all ? want : checked_text(names[0], 250000).report));
    started[all ? 1 : 0] = threads_started(trace);
  }
  EXPECT_GT(started[0], 0);
  EXPECT_EQ(started[1], started[0]);
}

TEST(CheckReport, AnInterruptionWhileTheReportWaitsOnAPipeEndsTheRun) {
  // The report is far larger than a pipe holds: the run waits on it, its
  // writes on the report's own thread, until Ctrl-C.
  SKIP_ON_WINDOWS_BUILD("POSIX signals");
  TempDir dir;
  const Checked big = checked_text("big.txt", 300000);
  write_file(dir / "big.txt", big.text);
  int pipe_fd = -1;
  const pid_t pid = tool::start_unread({"--check", "big.txt"}, report_options(dir.path()), pipe_fd);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const tool::Result r = tool::finish_unread(pid, pipe_fd);
  EXPECT_EQ(r.signal, SIGINT);
  // What came is the report's start, cut at the end of a batch or a write.
  EXPECT_LT(r.out.size(), big.report.size());
  EXPECT_EQ(r.out, big.report.substr(0, r.out.size()));
  EXPECT_EQ(read_file(dir / "big.txt"), big.text);
}

}  // namespace
