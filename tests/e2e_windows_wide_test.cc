// The Windows build under Wine as a Japanese Windows user meets it: names that
// code page 932 lacks, a file given as a standard stream and by name at once,
// the attributes of a replaced INPUT, and Ctrl-C. Each case runs as a POSIX
// shell starts the command (the redirections made by the test) and as
// `cmd /c` does (the command line and redirections handed to Wine's cmd).

#include <dirent.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace {

using namespace e2e;

/// The words of MOJIYOSE_TEST_COMMAND: the program that runs Windows programs
/// ("wine") and the path of mojiyose.exe.
std::vector<std::string> command_words() {
  std::vector<std::string> words;
  std::istringstream in(std::getenv("MOJIYOSE_TEST_COMMAND"));
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

/// A Linux path as a path on Wine's drive Z:, the root of the Linux tree.
std::string on_drive_z(const std::string& path) {
  std::string out = "Z:" + path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

enum class Shell { Posix, Cmd };

const char* label(Shell shell) {
  return shell == Shell::Posix ? "POSIX shell" : "cmd /c";
}

/// The shells to try: cmd for the Windows build only.
std::vector<Shell> shells() {
  if (tool::testing_windows_build()) return {Shell::Posix, Shell::Cmd};
  return {Shell::Posix};
}

/// How a run's standard streams are redirected, to files in its directory.
struct Redirect {
  std::string input;   ///< standard input from this file (`< input`), or ""
  std::string append;  ///< standard output appended to this file (`>> append`), or ""
  /// Standard output opened for reading and writing instead (`1<> append`),
  /// which cmd has no form for.
  bool read_write = false;
};

/// The options that make `shell` run `mojiyose args...` in `dir` with
/// `redirect`, and the arguments to give tool::run. A run that goes wrong is
/// stopped: it may write 1 MiB at most and is killed after a minute.
std::vector<std::string> command_for(Shell shell, const std::vector<std::string>& args,
                                     const std::string& dir, const Redirect& redirect,
                                     tool::Options& options) {
  options.cwd = dir;
  options.file_size_limit = 1 << 20;
  options.wrapper = {"timeout", "-k", "5", "60"};
  if (shell == Shell::Posix) {
    if (!redirect.input.empty()) options.stdin_file = dir + "/" + redirect.input;
    if (!redirect.append.empty()) {
      options.stdout_kind = tool::Options::Stdout::File;
      options.stdout_file = dir + "/" + redirect.append;
      options.stdout_flags = redirect.read_write ? O_RDWR : O_WRONLY | O_APPEND;
    }
    return args;
  }
  const std::vector<std::string> words = command_words();
  std::string line = on_drive_z(words.at(1));
  for (const std::string& arg : args) line += " " + arg;
  if (!redirect.input.empty()) line += " < " + redirect.input;
  if (!redirect.append.empty()) line += " >> " + redirect.append;
  options.whole_command = true;
  return {words.at(0), "cmd", "/c", line};
}

/// Whether the C library has the locale `name` (LOCPATH is honoured).
bool have_locale(const char* name) {
  const locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
  if (l == nullptr) return false;
  freelocale(l);
  return true;
}

const std::string TEXT = to_sjis("ﾃｽﾄ１\nＡＢ\n");
const std::string SAME = expected::sjis_console("入力ファイルと出力ファイルが同じです\n");

/// The diagnostic of INPUT `input` and OUTPUT `output` found to be one file.
std::string same_diagnostic(const std::string& input, const std::string& output) {
  return "mojiyose: '" + input + "' and '" + output + "' are the same file\n";
}

TEST(WindowsSameFile, AStandardStreamThatIsTheNamedFileIsRefused) {
  // Under Wine a shell's redirection reaches the program as a handle whose
  // file information GetFileInformationByHandle cannot read: the identity is
  // read another way, and is never taken for another file's. The second case
  // would otherwise append its own output to what it reads without end.
  const struct {
    const char* name;
    std::vector<std::string> args;
    Redirect redirect;
    std::string out, err;  ///< what the console shows on each stream, the diagnostic last
  } cases[] = {
      {"mojiyose - f.txt < f.txt",
       {"-", "f.txt"},
       {"f.txt", ""},
       expected::input_opened("-") + SAME,
       same_diagnostic("-", "f.txt")},
      {"mojiyose f.txt - >> f.txt",
       {"f.txt", "-"},
       {"", "f.txt"},
       "",
       expected::input_opened("f.txt") + SAME + same_diagnostic("f.txt", "-")},
      {"mojiyose - - < f.txt >> f.txt",
       {"-", "-"},
       {"f.txt", "f.txt"},
       "",
       expected::input_opened("-") + SAME + same_diagnostic("-", "-")},
      {"mojiyose f.txt - 1<> f.txt",
       {"f.txt", "-"},
       {"", "f.txt", true},
       "",
       expected::input_opened("f.txt") + SAME + same_diagnostic("f.txt", "-")},
  };
  for (const Shell shell : shells()) {
    for (const auto& c : cases) {
      // Wine's cmd refuses to open one file for both redirections.
      if (shell == Shell::Cmd &&
          ((!c.redirect.input.empty() && !c.redirect.append.empty()) || c.redirect.read_write)) {
        continue;
      }
      SCOPED_TRACE(std::string(label(shell)) + ": " + c.name);
      TempDir dir;
      write_file(dir / "f.txt", TEXT);
      tool::Options options;
      const std::vector<std::string> args =
          command_for(shell, c.args, dir.path(), c.redirect, options);
      const tool::Result r = tool::run(args, options);
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_EQ(to_hex(r.out), to_hex(c.out));
      EXPECT_EQ(to_hex(r.err), to_hex(c.err));
      EXPECT_EQ(to_hex(read_file(dir / "f.txt")), to_hex(TEXT));
      EXPECT_EQ(tool::list_dir(dir.path()), only({"f.txt"}));
    }
  }
}

TEST(WindowsSameFile, AConsoleThatIsInputWritesNothingIntoIt) {
  // `mojiyose f.txt out.txt >> f.txt`: the messages would land in the text read.
  for (const Shell shell : shells()) {
    SCOPED_TRACE(label(shell));
    TempDir dir;
    write_file(dir / "f.txt", TEXT);
    tool::Options options;
    const std::vector<std::string> args =
        command_for(shell, {"f.txt", "out.txt"}, dir.path(), {"", "f.txt"}, options);
    const tool::Result r = tool::run(args, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(to_hex(read_file(dir / "f.txt")), to_hex(TEXT));
    EXPECT_EQ(to_hex(read_file(dir / "out.txt")), to_hex(converted(TEXT)));
    EXPECT_EQ(tool::list_dir(dir.path()), only({"f.txt", "out.txt"}));
  }
}

TEST(WindowsSameFile, AStandardStreamFromAnotherFileStillConverts) {
  // The identity read for a redirection never makes two files one.
  for (const Shell shell : shells()) {
    SCOPED_TRACE(label(shell));
    TempDir dir;
    write_file(dir / "f.txt", TEXT);
    write_file(dir / "g.txt", "");
    tool::Options options;
    const std::vector<std::string> args =
        command_for(shell, {"-", "-"}, dir.path(), {"f.txt", "g.txt"}, options);
    const tool::Result r = tool::run(args, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(to_hex(r.err), to_hex(expected::success("-", "-", 2)));
    EXPECT_EQ(to_hex(read_file(dir / "g.txt")), to_hex(converted(TEXT)));
    EXPECT_EQ(read_file(dir / "f.txt"), TEXT);
  }
}

/// Names beside a twin that differs only in the character code page 932
/// lacks, and how the console shows them: on Windows in code page 932 with '?'
/// for that character, on POSIX as given.
struct WideName {
  const char* name;  ///< UTF-8
  const char* twin;
  const char* shown_on_windows;
};

const WideName WIDE_NAMES[] = {
    {"café.txt", "cafe.txt", "caf?.txt"},
    {"𠮷野.txt", "吉野.txt", "?野.txt"},
};

/// The environment for a run given names code page 932 lacks: under Wine, a
/// UTF-8 locale, so that the names reach Wine intact; its ANSI code page is
/// still 932 (ja_JP).
std::vector<std::string> wide_name_env() {
  if (!tool::testing_windows_build()) return {};
  return {"LANG=ja_JP.UTF-8", "LC_ALL=ja_JP.UTF-8"};
}

std::string shown(const WideName& n) {
  return tool::testing_windows_build() ? to_sjis(n.shown_on_windows) : std::string(n.name);
}

TEST(WindowsWideNames, EachNameConvertsItsOwnFileAndTheTwinIsUntouched) {
  if (tool::testing_windows_build()) {
    REQUIRE_CAPABILITY(have_locale("ja_JP.UTF-8"),
                       "the locale ja_JP.UTF-8 (localedef -i ja_JP -f UTF-8, LOCPATH)");
  }
  for (const Shell shell : shells()) {
    for (const WideName& n : WIDE_NAMES) {
      SCOPED_TRACE(std::string(label(shell)) + ": " + n.name);
      TempDir dir;
      write_file(dir / n.name, TEXT);
      write_file(dir / n.twin, TEXT);
      tool::Options options;
      options.env = wide_name_env();
      const std::vector<std::string> args = command_for(shell, {n.name}, dir.path(), {}, options);
      const tool::Result r = tool::run(args, options);
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(to_hex(r.out), to_hex(expected::success(shown(n), shown(n), 2)));
      EXPECT_EQ(to_hex(read_file(dir / n.name)), to_hex(converted(TEXT)));
      EXPECT_EQ(to_hex(read_file(dir / n.twin)), to_hex(TEXT));
      EXPECT_EQ(tool::list_dir(dir.path()), only({n.twin, n.name}));
    }
  }
}

TEST(WindowsWideNames, TwoSuchNamesAreInputAndOutput) {
  if (tool::testing_windows_build()) {
    REQUIRE_CAPABILITY(have_locale("ja_JP.UTF-8"),
                       "the locale ja_JP.UTF-8 (localedef -i ja_JP -f UTF-8, LOCPATH)");
  }
  const WideName& in = WIDE_NAMES[0];
  const WideName& out = WIDE_NAMES[1];
  for (const Shell shell : shells()) {
    SCOPED_TRACE(label(shell));
    TempDir dir;
    write_file(dir / in.name, TEXT);
    write_file(dir / in.twin, TEXT);
    write_file(dir / out.twin, "twin");
    tool::Options options;
    options.env = wide_name_env();
    const std::vector<std::string> args =
        command_for(shell, {in.name, out.name}, dir.path(), {}, options);
    const tool::Result r = tool::run(args, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(to_hex(r.out), to_hex(expected::success(shown(in), shown(out), 2)));
    EXPECT_EQ(to_hex(read_file(dir / out.name)), to_hex(converted(TEXT)));
    EXPECT_EQ(read_file(dir / in.name), TEXT);
    EXPECT_EQ(read_file(dir / in.twin), TEXT);
    EXPECT_EQ(read_file(dir / out.twin), "twin");
  }
}

TEST(WindowsWideNames, AConsoleShowsANameAsItIs) {
  // On a console the messages are written in UTF-16 (WriteConsoleW): a name
  // is shown whole, é included, where redirected output has '?'. Wine shows
  // a pseudo-terminal to the program as a console, and writes it in the
  // terminal's charset: here UTF-8, the name's own bytes. (A character
  // beyond the BMP, 𠮷, Wine's console shows as two U+FFFD, one for each
  // UTF-16 unit: not the program's doing, and not tested here.)
  if (!tool::testing_windows_build()) GTEST_SKIP() << "a Windows console, under Wine";
  REQUIRE_CAPABILITY(have_locale("ja_JP.UTF-8"),
                     "the locale ja_JP.UTF-8 (localedef -i ja_JP -f UTF-8, LOCPATH)");
  {
    const WideName& n = WIDE_NAMES[0];
    TempDir dir;
    write_file(dir / n.name, TEXT);
    tool::Options options{dir.path()};
    options.env = wide_name_env();
    options.terminal = true;
    const tool::Result r = tool::run({n.name, "out.txt"}, options);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(to_hex(read_file(dir / "out.txt")), to_hex(converted(TEXT)));
    // What the terminal shows: Wine's cursor escapes and its CR before each
    // CR LF taken out.
    std::string shown_text = std::regex_replace(r.out, std::regex("\x1b\\[\\?25[hl]"), "");
    shown_text = std::regex_replace(shown_text, std::regex("\r\r\n"), "\r\n");
    const std::string line = std::string("入力ファイル・・・") + n.name + "\r\n";
    EXPECT_NE(shown_text.find(line), std::string::npos) << to_hex(shown_text);
  }
}

/// Runs `wine cmd /c line` in `dir` and returns what it printed.
std::string cmd_output(const std::string& dir, const std::string& line) {
  tool::Options options{dir};
  options.whole_command = true;
  options.wrapper = {"timeout", "-k", "5", "60"};
  const tool::Result r = tool::run({command_words().at(0), "cmd", "/c", line}, options);
  EXPECT_EQ(r.exit_code, 0) << line;
  return r.out;
}

/// The attributes `attrib` shows for `file` in `dir`: the letters before the path.
std::string attributes_of(const std::string& dir, const std::string& file) {
  const std::string out = cmd_output(dir, "attrib " + file);
  const std::size_t path = out.find(on_drive_z(dir));
  EXPECT_NE(path, std::string::npos) << out;
  std::string letters;
  for (char c : out.substr(0, path)) {
    if (c != ' ') letters += c;
  }
  return letters;
}

TEST(WindowsAttributes, HiddenAndSystemAreKeptOnTheReplacedInput) {
  if (!tool::testing_windows_build()) GTEST_SKIP() << "the attributes are Windows'";
  // Wine keeps Hidden and System (in the extended attribute user.DOSATTRIB)
  // and shows every file as Archive, which it does not keep (`attrib -a`
  // leaves it shown and stores nothing); Not-content-indexed it does not keep
  // either. So only Hidden and System are proven carried over here; that
  // Archive and Not-content-indexed are copied too (File::copy_owner_and_mode)
  // is not seen under Wine.
  for (const Shell shell : shells()) {
    SCOPED_TRACE(label(shell));
    TempDir dir;
    write_file(dir / "hs.txt", TEXT);
    write_file(dir / "plain.txt", TEXT);
    cmd_output(dir.path(), "attrib +h hs.txt");
    cmd_output(dir.path(), "attrib +s hs.txt");
    ASSERT_EQ(attributes_of(dir.path(), "hs.txt"), "ASH");
    ASSERT_EQ(attributes_of(dir.path(), "plain.txt"), "A");
    for (const char* file : {"hs.txt", "plain.txt"}) {
      tool::Options options;
      const std::vector<std::string> args = command_for(shell, {file}, dir.path(), {}, options);
      const tool::Result r = tool::run(args, options);
      EXPECT_EQ(r.exit_code, 0) << file;
      EXPECT_EQ(to_hex(read_file(dir / file)), to_hex(converted(TEXT))) << file;
    }
    EXPECT_EQ(attributes_of(dir.path(), "hs.txt"), "ASH");
    EXPECT_EQ(attributes_of(dir.path(), "plain.txt"), "A");
    EXPECT_EQ(tool::list_dir(dir.path()), only({"hs.txt", "plain.txt"}));
  }
}

/// The processes whose command line holds `text`.
std::vector<pid_t> processes_with(const std::string& text) {
  std::vector<pid_t> found;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return found;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0 || pid == getpid()) continue;
    std::ifstream in("/proc/" + std::string(entry->d_name) + "/cmdline", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (bytes.str().find(text) != std::string::npos) found.push_back(pid);
  }
  closedir(proc);
  return found;
}

TEST(WindowsInterruption, CtrlCBeforeTheMoveRemovesTheTemporaryFile) {
  if (!tool::testing_windows_build()) GTEST_SKIP() << "console control events are Windows'";
  // Wine turns a SIGINT, which a terminal sends to the processes in front on
  // Ctrl-C, into a CTRL_C_EVENT. The run waits on a full pipe of progress
  // marks, its temporary file beside INPUT.
  std::string lines;
  for (int i = 0; i < 100000; ++i) lines += "a\n";
  for (const Shell shell : shells()) {
    SCOPED_TRACE(label(shell));
    TempDir dir;
    write_file(dir / "in.txt", lines);
    tool::Options options;
    // The absolute name puts the directory in every command line of the run.
    std::vector<std::string> args =
        command_for(shell, {on_drive_z(dir / "in.txt")}, dir.path(), {}, options);
    options.wrapper.clear();
    options.file_size_limit = RLIM_INFINITY;
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread(args, options, pipe_fd);
    std::vector<std::string> temp;
    for (int i = 0; i < 1000 && (temp = tool::temp_files(dir.path())).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(temp.size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // As a terminal does: every process of the run (cmd and mojiyose), found
    // by the directory's own name, which their command lines hold.
    const std::string unique = dir.path().substr(dir.path().rfind('/') + 1);
    const std::vector<pid_t> run = processes_with(unique);
    ASSERT_FALSE(run.empty());
    for (const pid_t p : run) kill(p, SIGINT);
    const tool::Result r = tool::wait_for(pid);
    close(pipe_fd);
    for (int i = 0; i < 1000 && !processes_with(unique).empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Ended by the event: STATUS_CONTROL_C_EXIT, of which Linux keeps the low
    // byte. Under cmd /c the command's status cannot be seen: Wine gives the
    // event to every process of the console, cmd too (even where the signal
    // goes to the command alone), and cmd, interrupted, ends with status 0
    // whatever the command returned; INPUT and the directory say it all there.
    if (shell == Shell::Posix) {
      EXPECT_EQ(r.exit_code, 0x3A);
    }
    EXPECT_EQ(read_file(dir / "in.txt"), lines);
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
  }
}

}  // namespace
