// The diagnostics: every failure says on standard error what failed and why,
// one GNU-style line ("mojiyose: FILE: REASON"), while standard output keeps
// the console's bytes as they always were, quiet or not; and the console and
// the diagnostics are in the locale's encoding and language, wherever they go.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "e2e_support.h"

namespace {

using namespace e2e;
using expected::Encoding;
using Stdout = tool::Options::Stdout;

const std::string INPUT = to_sjis("ｱ\n");

/// A console message, in Shift_JIS as the C locale shows it.
std::string message(const char* utf8) {
  return expected::sjis_console(utf8);
}

/// What a failure shows: on standard output, and on standard error (the
/// console there in a filter form, then the diagnostic), loud and quiet.
struct Shown {
  std::string out, err;
};

/// The diagnostic of a failure, and where its reason is the system's, what
/// comes before the reason: the Windows build words its reasons its own way,
/// so that there only this is compared, and that some reason follows.
struct Diagnostic {
  std::string text;
  std::string before_reason;
};

/// A wrong command line: what is wrong, and the pointer to --help.
Diagnostic wrong(const std::string& what) {
  return {expected::usage_diagnostic(what), ""};
}
/// A failure of `subject`, a file as given, for the system's `reason` (in
/// the C locale's words).
Diagnostic about(const std::string& subject, const std::string& reason) {
  return {"mojiyose: " + subject + ": " + reason + "\n", "mojiyose: " + subject + ": "};
}

/// One failure of the table.
struct Failure {
  const char* what;
  std::vector<std::string> args;
  Shown loud;   ///< without -q, the diagnostic left out
  Shown quiet;  ///< with -q, the diagnostic left out
  Diagnostic diagnostic;
  int status = 1;
  bool posix_only = false;  ///< another user, /dev/full, /proc, a directory's mode
  bool as_nobody = false;
  Stdout stdout_kind = Stdout::Pipe;
  bool quiet_too = true;  ///< -q leaves the command line's meaning as it is
};

/// Whether `err` is `console` followed by `d`; on the Windows build, for a
/// reason of the system's, what comes before it and some reason on one line.
::testing::AssertionResult diagnosed(const std::string& err, const std::string& console,
                                     const Diagnostic& d) {
  if (!tool::testing_windows_build() || d.before_reason.empty()) {
    return same_bytes(err, console + d.text);
  }
  const std::string head = console + d.before_reason;
  if (err.size() > head.size() + 1 && err.starts_with(head) && err.back() == '\n' &&
      err.find('\n', head.size()) == err.size() - 1) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "standard error " << to_hex(err) << " is not "
                                       << to_hex(head) << " and a reason on one line";
}

/// The console up to and with a failure's message, as each form shows it.
Shown usage(const char* text, bool help) {
  const std::string shown = message(text);
  return {expected::banner() + shown + (help ? expected::help() : ""), ""};
}
Shown quiet_out(const char* text) {
  return {message(text), ""};
}
Shown input_failure(const std::string& input, const char* text) {
  return {expected::input_opened(input) + message(text), ""};
}

TEST(Diagnostic, EveryFailureSaysWhatFailedAndWhyOnStandardError) {
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  write_file(dir / "in.txt", INPUT);
  write_file(dir / "a.txt", INPUT);
  write_file(dir / "plain.txt", "plain\r\n");  // DOS text: nothing would change
  write_file(dir / "ro.txt", "keep");
  write_file(dir / "secret.txt", INPUT);
  ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "locked").c_str(), 0755), 0);
  write_file(dir / "locked/in.txt", INPUT);
  ASSERT_EQ(chmod((dir / "locked/in.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod((dir / "locked").c_str(), 0555), 0);
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir / "secret.txt").c_str(), 0), 0);

  const char* UNKNOWN = "オプションが違います\n";
  const char* COUNT = "引数の数が違います\n";
  const char* NOT_OPENED = "入力ファイルがオープンできません\n";
  const char* OUT_NOT_OPENED = "出力ファイルがオープンできません\n";
  const char* SAME = "入力ファイルと出力ファイルが同じです\n";
  const char* NOT_READ = "\n入力ファイルが読み込めません\n";
  const char* NOT_WRITTEN = "\n出力ファイルに書き込めません\n";
  const Shown unknown = usage(UNKNOWN, true);
  const Shown missing = {expected::banner() + message(NOT_OPENED), ""};
  const bool root = geteuid() == 0;

  std::vector<Failure> failures = {
      {"an unknown long option",
       {"--bogus", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("unrecognized option '--bogus'")},
      {"an unknown letter",
       {"-x", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("invalid option -- 'x'")},
      {"a bad progress",
       {"--progress=foo", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("invalid value 'foo' for --progress")},
      {"a bad encoding",
       {"--encoding=latin1", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("invalid value 'latin1' for --encoding")},
      {"a bad class",
       {"--convert=kana,bogus", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("invalid value 'kana,bogus' for --convert")},
      {"an empty progress",
       {"--progress=", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("invalid value '' for --progress")},
      {"a value left out",
       {"--keep", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("option '--keep' requires an argument")},
      // The first wrong argument is the one named.
      {"two wrong",
       {"--progress=foo", "--bogus", "in.txt"},
       unknown,
       quiet_out(UNKNOWN),
       wrong("invalid value 'foo' for --progress")},
      {"three names",
       {"in.txt", "a.txt", "c.txt"},
       usage(COUNT, false),
       quiet_out(COUNT),
       wrong("extra operand 'c.txt'")},
      {"a missing file",
       {"missing.txt"},
       missing,
       quiet_out(NOT_OPENED),
       about("missing.txt", "No such file or directory")},
      {"a missing file, two names",
       {"missing.txt", "out.txt"},
       missing,
       quiet_out(NOT_OPENED),
       about("missing.txt", "No such file or directory")},
      {"a directory",
       {"sub", "out.txt"},
       missing,
       quiet_out(NOT_OPENED),
       about("sub", "Is a directory")},
      {"read-only OUTPUT",
       {"in.txt", "ro.txt"},
       input_failure("in.txt", OUT_NOT_OPENED),
       quiet_out(OUT_NOT_OPENED),
       about("ro.txt", "Permission denied")},
      {"a directory as OUTPUT",
       {"in.txt", "sub"},
       input_failure("in.txt", OUT_NOT_OPENED),
       quiet_out(OUT_NOT_OPENED),
       about("sub", "Is a directory")},
      {"no such directory",
       {"in.txt", "nodir/out.txt"},
       input_failure("in.txt", OUT_NOT_OPENED),
       quiet_out(OUT_NOT_OPENED),
       about("nodir/out.txt", "No such file or directory")},
      // No one file's failure: both are named.
      {"the same file",
       {"a.txt", "hard.txt"},
       input_failure("a.txt", SAME),
       quiet_out(SAME),
       {"mojiyose: 'a.txt' and 'hard.txt' are the same file\n", ""}},
      // The filter forms: the console is on standard error, the diagnostic last.
      {"a missing file, filter form",
       {"missing.txt", "-"},
       {"", missing.out},
       {"", message(NOT_OPENED)},
       about("missing.txt", "No such file or directory")},
  };
  {
    // "mojiyose -q" has a wrong count of names, not no argument.
    Failure none = {"no argument", {}, usage("", true), {}, wrong("missing file operand")};
    none.quiet_too = false;
    failures.push_back(none);
    Failure unreadable = {"an unreadable file",
                          {"secret.txt"},
                          missing,
                          quiet_out(NOT_OPENED),
                          about("secret.txt", "Permission denied")};
    unreadable.posix_only = unreadable.as_nobody = true;  // the super-user reads any file
    failures.push_back(unreadable);
    Failure locked = {"an unwritable directory",
                      {"locked/in.txt"},
                      input_failure("locked/in.txt", OUT_NOT_OPENED),
                      quiet_out(OUT_NOT_OPENED),
                      about("locked/in.txt",
                            "cannot create a temporary file in its directory: Permission denied")};
    locked.posix_only = true;
    locked.as_nobody = root;  // the super-user writes any directory
    failures.push_back(locked);
    Failure full = {
        "a full device",
        {"in.txt", "/dev/full"},
        {expected::opened("in.txt", "/dev/full") + expected::marks(1) + message(NOT_WRITTEN), ""},
        quiet_out(NOT_WRITTEN),
        about("/dev/full", "No space left on device")};
    full.posix_only = true;
    failures.push_back(full);
    // It fails before any text is converted: OUTPUT is not even opened.
    Failure unread = {"a read error",
                      {"/proc/self/mem", "out.txt"},
                      {expected::input_opened("/proc/self/mem") + message(NOT_READ), ""},
                      quiet_out(NOT_READ),
                      about("/proc/self/mem", "Input/output error")};
    unread.posix_only = true;
    failures.push_back(unread);
    Failure full_stdout = {
        "a full standard output",
        {"in.txt", "-"},
        {"", expected::opened("in.txt", "-") + expected::marks(1) + message(NOT_WRITTEN)},
        {"", message(NOT_WRITTEN)},
        about("-", "No space left on device")};
    full_stdout.posix_only = true;
    full_stdout.stdout_kind = Stdout::DevFull;
    failures.push_back(full_stdout);
    // The check mode: the summary on standard output as ever, the banner on
    // standard error, then the reason; every file is still checked.
    const std::string report = "missing.txt: cannot be read\nplain.txt: nothing would change\n";
    Failure check = {"a missing file, checked",
                     {"--check", "missing.txt", "plain.txt"},
                     {report, expected::banner()},
                     {report, ""},
                     about("missing.txt", "No such file or directory")};
    check.status = 2;
    failures.push_back(check);
    Failure check_usage = {"a check of nothing",
                           {"--check"},
                           {"", expected::banner() + message(COUNT)},
                           {"", message(COUNT)},
                           wrong("missing file operand")};
    check_usage.status = 2;
    failures.push_back(check_usage);
  }

  for (const Failure& f : failures) {
    if (f.posix_only && tool::testing_windows_build()) continue;
    for (const bool quiet : {false, true}) {
      if (quiet && !f.quiet_too) continue;
      const std::string where = std::string(f.what) + (quiet ? ", quiet" : "");
      tool::Options options{dir.path()};
      options.as_nobody = f.as_nobody;
      options.stdout_kind = f.stdout_kind;
      std::vector<std::string> args = f.args;
      if (quiet) args.insert(args.begin(), "-q");
      const tool::Result r = tool::run(args, options);
      const Shown& shown = quiet ? f.quiet : f.loud;
      EXPECT_EQ(r.exit_code, f.status) << where;
      EXPECT_TRUE(same_bytes(r.out, shown.out)) << where;
      EXPECT_TRUE(diagnosed(r.err, shown.err, f.diagnostic)) << where;
    }
  }
  // Nothing was made or cut (but the OUTPUT of the read error, made before it).
  EXPECT_EQ(read_file(dir / "ro.txt"), "keep");
  EXPECT_EQ(read_file(dir / "a.txt"), INPUT);
  std::remove((dir / "out.txt").c_str());
  EXPECT_EQ(tool::list_dir(dir.path()), only({"a.txt", "hard.txt", "in.txt", "locked", "plain.txt",
                                              "ro.txt", "secret.txt", "sub"}));
  EXPECT_EQ(tool::list_dir(dir / "locked"), only({"in.txt"}));
}

// The check mode's summary stays as a reader of the report matches it; the
// reason is on standard error, after the banner.
TEST(Diagnostic, ACheckOfTheFileTheReportGoesToSaysSo) {
  TempDir dir;
  write_file(dir / "f.txt", "plain\n");
  tool::Options options{dir.path()};
  options.stdout_kind = Stdout::File;
  options.stdout_file = dir / "f.txt";
  options.stdout_flags = O_WRONLY | O_APPEND;
  const tool::Result r = tool::run({"--check", "f.txt"}, options);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(read_file(dir / "f.txt"), "plain\nf.txt: cannot be read\n");
  EXPECT_TRUE(same_bytes(r.err, expected::banner() + "mojiyose: f.txt: input file is output\n"));
}

// Like the console, a diagnostic never enters a file the run reads or
// writes: standard error appended to INPUT, or to a file checked after the
// one that failed.
TEST(Diagnostic, NeverEntersAFileTheRunReads) {
  TempDir dir;
  write_file(dir / "in.txt", INPUT);
  write_file(dir / "ro.txt", "keep");
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  write_file(dir / "f.txt", "plain\r\n");
  tool::Options options{dir.path()};
  options.stderr_file = dir / "in.txt";
  const tool::Result r = tool::run({"in.txt", "ro.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(same_bytes(read_file(dir / "in.txt"), INPUT));
  options.stderr_file = dir / "f.txt";
  const tool::Result check = tool::run({"--check", "missing.txt", "f.txt"}, options);
  EXPECT_EQ(check.exit_code, 2);
  EXPECT_EQ(check.out, "missing.txt: cannot be read\nf.txt: nothing would change\n");
  EXPECT_TRUE(same_bytes(read_file(dir / "f.txt"), "plain\r\n"));
}

// A result kept beside INPUT is named in the diagnostic too, with why INPUT
// was not replaced.
TEST(Diagnostic, AKeptResultIsNamedWithWhyInputWasNotReplaced) {
  TempDir dir;
  write_file(dir / "ro.txt", INPUT);
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  const tool::Result r = tool::run({"ro.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  const std::vector<std::string> kept = tool::temp_files(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(same_bytes(r.out, expected::opened("ro.txt", "ro.txt") + expected::marks(1) +
                                    expected::not_replaced(kept[0])));
  EXPECT_TRUE(same_bytes(r.err,
                         "mojiyose: ro.txt: not replaced (read-only file); the converted "
                         "text is in " +
                             kept[0] + "\n"));
}

/// The three kinds of locale: how each shows the console, and the reason
/// strerror gives for a missing file in its language.
struct Locale {
  std::string name;
  std::vector<std::string> env;
  Encoding shown;
  std::string no_such_file;
};

std::vector<Locale> locales() {
  std::vector<Locale> all = {
      {"C", {"LC_ALL=C"}, Encoding::ShiftJis, "No such file or directory"},
      {"C.UTF-8", {"LC_ALL=C.UTF-8"}, Encoding::Utf8, "No such file or directory"},
  };
  if (!shift_jis_locale().empty()) {
    // glibc's Japanese message, in the locale's codeset.
    all.push_back({"ja_JP.CP932", shift_jis_locale(), Encoding::ShiftJis,
                   to_sjis("そのようなファイルやディレクトリはありません")});
  }
  return all;
}

// Redirected or on a terminal, the console is in the locale's encoding, and
// the diagnostic's reason in its language and encoding.
TEST(Diagnostic, TheConsoleAndTheReasonFollowTheLocaleOnEveryStream) {
  REQUIRE_SHIFT_JIS_LOCALE();
  REQUIRE_CAPABILITY(tool::exists("/usr/share/locale/ja/LC_MESSAGES/libc.mo"),
                     "glibc's Japanese messages (package libc-l10n)");
  TempDir dir;
  const std::string name = to_sjis("メモ.txt");
  write_file(dir / name, to_sjis("ｶﾞｲﾄﾞ\n１２３\n"));
  const std::string missing = to_sjis("無い.txt");
  for (const Locale& l : locales()) {
    for (const bool terminal : {false, true}) {
      for (const bool stderr_terminal : {false, true}) {
        const std::string where = l.name + (terminal ? ", terminal" : ", pipe") +
                                  (stderr_terminal ? ", standard error a terminal" : "");
        tool::Options options{dir.path()};
        options.env = l.env;
        options.terminal = terminal;
        options.stderr_terminal = stderr_terminal;
        const tool::Result done = tool::run({"--progress=marks", name, "out.txt"}, options);
        EXPECT_EQ(done.exit_code, 0) << where;
        EXPECT_TRUE(same_bytes(done.out, expected::success(name, "out.txt", 2, l.shown))) << where;
        EXPECT_EQ(done.err, "") << where;
        const tool::Result r = tool::run({missing}, options);
        EXPECT_EQ(r.exit_code, 1) << where;
        EXPECT_TRUE(
            same_bytes(r.out, expected::banner(l.shown) +
                                  expected::console("入力ファイルがオープンできません\n", l.shown)))
            << where;
        EXPECT_TRUE(same_bytes(r.err, "mojiyose: " + missing + ": " + l.no_such_file + "\n"))
            << where;
        const tool::Result bogus = tool::run({"--bogus"}, options);
        EXPECT_EQ(bogus.exit_code, 1) << where;
        EXPECT_TRUE(same_bytes(bogus.out, expected::banner(l.shown) +
                                              expected::console("オプションが違います\n", l.shown) +
                                              expected::help(l.shown)))
            << where;
        EXPECT_TRUE(
            same_bytes(bogus.err, expected::usage_diagnostic("unrecognized option '--bogus'")))
            << where;
        // Quiet, the message alone, and the same diagnostic.
        const tool::Result quiet = tool::run({"-q", missing}, options);
        EXPECT_TRUE(
            same_bytes(quiet.out, expected::console("入力ファイルがオープンできません\n", l.shown)))
            << where;
        EXPECT_TRUE(same_bytes(quiet.err, r.err)) << where;
      }
    }
  }
}

// --help's screen follows the locale as the messages do: a pager or a file
// reads it in UTF-8 under a UTF-8 locale.
TEST(Diagnostic, TheHelpPipedUnderAUtf8LocaleIsUtf8) {
  SKIP_ON_WINDOWS_BUILD("the POSIX locale");
  tool::Options options;
  options.env = {"LANG=C.UTF-8"};
  const tool::Result r = tool::run({"--help"}, options);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::banner(Encoding::Utf8) + expected::help(Encoding::Utf8) +
                                    expected::options_help(Encoding::Utf8)));
  EXPECT_EQ(r.err, "");
}

}  // namespace
