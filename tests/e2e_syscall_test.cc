// The failures a real machine will not produce on demand, made from outside
// the command: it runs under strace, which makes one chosen system call fail
// (syscall fault injection), or traces it to show the order of its calls. No
// test hook enters the command itself.

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e_support.h"

namespace {

using namespace e2e;

bool have_strace() {
  return std::system("strace -V >/dev/null 2>&1") == 0;
}

#define REQUIRE_STRACE()                                                         \
  if (tool::testing_windows_build()) GTEST_SKIP() << "strace traces Linux runs"; \
  REQUIRE_CAPABILITY(have_strace(), "strace")

/// The words that run a command under `strace -f -qq -o TRACE`. LeakSanitizer
/// cannot work under a tracer and would end a sanitized build's run with
/// status 1, so it is turned off for the run.
std::vector<std::string> under_strace(const std::string& trace) {
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {
      "env",    std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") + ":detect_leaks=0",
      "strace", "-f",
      "-qq",    "-o",
      trace};
}

/// Runs the command under strace (see under_strace) with `strace_args`; the trace stays in `trace`.
tool::Result run_traced(const std::vector<std::string>& args, const std::string& cwd,
                        const std::string& trace, const std::vector<std::string>& strace_args) {
  tool::Options options{cwd};
  options.wrapper = under_strace(trace);
  options.wrapper.insert(options.wrapper.end(), strace_args.begin(), strace_args.end());
  return tool::run(args, options);
}

std::vector<std::string> lines_of(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

/// A text of many blocks, whose conversion differs from it.
std::string text_of_blocks() {
  std::string text;
  while (text.size() < 1500 * 1000) text += to_sjis("ﾃﾞｰﾀ１２３ＡＢＣ漢字ｶﾅ\r\n");
  return text;
}

const std::string INPUT_NOT_READ = expected::sjis_console("\n入力ファイルが読み込めません\n");
const std::string OUTPUT_NOT_WRITTEN = expected::sjis_console("\n出力ファイルに書き込めません\n");

/// The ordinal, among the close calls of the thread that creates the
/// temporary file, of the one that closes it, read from a trace of a run of
/// `trace=openat,close` (strace counts `when` for each thread on its own).
int ordinal_of_temp_close(const std::string& trace) {
  const std::regex created(
      R"re(^(\d+) +openat\(\d+, "mojiyose-[a-z0-9]+\.tmp", [^)]*O_EXCL[^)]*\) = (\d+))re");
  const std::regex close_call(R"re(^(\d+) +close\((\d+))re");
  const std::vector<std::string> lines = lines_of(trace);
  std::string pid, temp_fd;
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_search(line, m, created)) {
      pid = m[1];
      temp_fd = m[2];
      break;
    }
  }
  int closes = 0;
  bool created_yet = false;
  for (const std::string& line : lines) {
    std::smatch m;
    if (!created_yet && std::regex_search(line, m, created)) created_yet = true;
    if (std::regex_search(line, m, close_call) && m[1] == pid) {
      ++closes;
      if (created_yet && m[2] == temp_fd) return closes;
    }
  }
  return 0;
}

struct Fault {
  const char* what;
  bool overwrite;                   ///< the overwrite form, else INPUT OUTPUT
  std::vector<std::string> strace;  ///< what strace is told to make fail
  std::string message;              ///< the last thing the console shows
};

TEST(SystemCallFault, EachFailureIsReportedAndInputIsUntouched) {
  REQUIRE_STRACE();
  const std::string text = text_of_blocks();
  // -P limits the tracing, and with it the counting of `when`, to one file's calls.
  const Fault faults[] = {
      {"fsync of the temporary file",
       true,
       {"-e", "trace=fsync", "-e", "inject=fsync:error=EIO:when=1"},
       OUTPUT_NOT_WRITTEN},
      {"close of OUTPUT",
       false,
       {"-P", "out.txt", "-e", "trace=close", "-e", "inject=close:error=EIO:when=1"},
       OUTPUT_NOT_WRITTEN},
      {"close of INPUT",
       true,
       {"-P", "in.txt", "-e", "trace=close", "-e", "inject=close:error=EIO:when=1"},
       INPUT_NOT_READ},
      {"close of INPUT",
       false,
       {"-P", "in.txt", "-e", "trace=close", "-e", "inject=close:error=EIO:when=1"},
       INPUT_NOT_READ},
      {"a read in mid-file",
       true,
       {"-P", "in.txt", "-e", "trace=read", "-e", "inject=read:error=EIO:when=2"},
       INPUT_NOT_READ},
      {"a read in mid-file",
       false,
       {"-P", "in.txt", "-e", "trace=read", "-e", "inject=read:error=EIO:when=2"},
       INPUT_NOT_READ},
  };
  for (const Fault& f : faults) {
    SCOPED_TRACE(std::string(f.what) + (f.overwrite ? ", overwrite form" : ", two names"));
    TempDir dir;
    write_file(dir / "in.txt", text);
    write_file(dir / "out.txt", "old");  // exists, so that strace -P can resolve it
    std::vector<std::string> args = {"in.txt"};
    if (!f.overwrite) args.push_back("out.txt");
    const tool::Result r = run_traced(args, dir.path(), dir / "trace", f.strace);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(ends_with(r.out, f.message))
        << to_hex(r.out.substr(r.out.size() - std::min<std::size_t>(r.out.size(), 40)));
    EXPECT_TRUE(read_file(dir / "in.txt") == text) << "INPUT changed";
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt", "out.txt", "trace"}));
  }
}

TEST(SystemCallFault, AFailingCloseOfTheTemporaryFileIsReported) {
  REQUIRE_STRACE();
  const std::string text = text_of_blocks();
  TempDir dir;
  write_file(dir / "in.txt", text);
  // Which close it is, from a first run; a second run makes that one fail.
  const tool::Result dry =
      run_traced({"in.txt"}, dir.path(), dir / "trace", {"-e", "trace=openat,close"});
  ASSERT_EQ(dry.exit_code, 0);
  const int n = ordinal_of_temp_close(dir / "trace");
  ASSERT_GT(n, 0) << "no close of a temporary file in the trace";
  write_file(dir / "in.txt", text);
  const tool::Result r = run_traced(
      {"in.txt"}, dir.path(), dir / "trace",
      {"-e", "trace=openat,close", "-e", "inject=close:error=EIO:when=" + std::to_string(n)});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(ends_with(r.out, OUTPUT_NOT_WRITTEN));
  EXPECT_TRUE(read_file(dir / "in.txt") == text) << "INPUT changed";
  EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt", "trace"}));
}

TEST(SystemCallFault, AFailingRenameKeepsTheResultAndNamesIt) {
  REQUIRE_STRACE();
  const std::string text = text_of_blocks();
  TempDir dir;
  write_file(dir / "in.txt", text);
  // As the super-user, INPUT another user's (its group too), that the run may
  // write to: its owner is carried over to the result on the way to the rename.
  const bool root = geteuid() == 0;
  const uid_t other = root ? 1234 : geteuid();
  const gid_t other_group = root ? 1234 : getegid();
  if (root) {
    ASSERT_EQ(chown((dir / "in.txt").c_str(), other, other_group), 0);
  }
  const tool::Result r = run_traced({"in.txt"}, dir.path(), dir / "trace",
                                    {"-e", "trace=rename,renameat,renameat2", "-e",
                                     "inject=rename,renameat,renameat2:error=EXDEV"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(read_file(dir / "in.txt") == text) << "INPUT changed";
  const std::vector<std::string> kept = tool::temp_files(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(ends_with(r.out, expected::not_replaced(kept[0])));
  EXPECT_TRUE(read_file(dir / kept[0]) == converted(text));
  // INPUT's mode (0644 here) and owner were carried over on the way to the
  // rename, and taken back off when the rename failed: the result is the
  // runner's alone.
  EXPECT_EQ(tool::file_mode(dir / "in.txt"), 0644u);
  EXPECT_EQ(tool::file_mode(dir / kept[0]), 0600u);
  struct stat input, result;
  ASSERT_EQ(stat((dir / "in.txt").c_str(), &input), 0);
  ASSERT_EQ(stat((dir / kept[0]).c_str(), &result), 0);
  EXPECT_EQ(input.st_uid, other);
  EXPECT_EQ(input.st_gid, other_group);
  EXPECT_EQ(result.st_uid, geteuid());
  EXPECT_EQ(result.st_gid, getegid());
}

TEST(SystemCallFault, AFileRenamedOverInputWhileTheResultIsSyncedIsNotReplaced) {
  REQUIRE_STRACE();
  // INPUT is checked to be the file that was read once more just before the
  // rename, after the result is synced. The sync is held back three seconds;
  // meanwhile another file is renamed over INPUT. The run keeps its result
  // and leaves the other file whole.
  const std::string text = text_of_blocks();
  const std::string other = "another file's own text\n";
  TempDir dir;
  write_file(dir / "in.txt", text);
  ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0644), 0);
  write_file(dir / "other", other);
  tool::Result r;
  std::thread run([&] {
    r = run_traced({"in.txt"}, dir.path(), dir / "trace",
                   {"-e", "trace=fsync", "-e", "inject=fsync:delay_enter=3000000:when=1"});
  });
  // The result written whole and given INPUT's mode: the run is at the sync.
  const std::string want = converted(text);
  bool at_sync = false;
  for (int i = 0; i < 1000 && !at_sync; ++i) {
    const std::vector<std::string> temp = tool::temp_files(dir.path());
    struct stat st;
    at_sync = temp.size() == 1 && stat((dir / temp[0]).c_str(), &st) == 0 &&
              static_cast<std::size_t>(st.st_size) == want.size() && (st.st_mode & 0777) == 0644;
    if (!at_sync) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const bool swapped = at_sync && rename((dir / "other").c_str(), (dir / "in.txt").c_str()) == 0;
  run.join();
  ASSERT_TRUE(swapped) << "the run was not seen at its sync";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(read_file(dir / "in.txt") == other) << "the other file was replaced";
  const std::vector<std::string> kept = tool::temp_files(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(ends_with(r.out, expected::not_replaced(kept[0])));
  EXPECT_TRUE(read_file(dir / kept[0]) == want);
  EXPECT_EQ(tool::file_mode(dir / kept[0]), 0600u);
}

/// Whether some process has `path` open (a link of /proc/PID/fd to it): the
/// command, or the Wine server, which opens files for the Windows build.
bool some_process_has_open(const std::string& path) {
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool found = false;
  while (const dirent* p = readdir(proc)) {
    if (found || p->d_name[0] < '1' || p->d_name[0] > '9') continue;
    const std::string fds = std::string("/proc/") + p->d_name + "/fd";
    DIR* dir = opendir(fds.c_str());
    if (dir == nullptr) continue;
    while (const dirent* f = readdir(dir)) {
      char target[4096];
      const ssize_t n = readlink((fds + "/" + f->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) found = true;
    }
    closedir(dir);
  }
  closedir(proc);
  return found;
}

/// Whether the Wine server of the prefix `prefix` is one that stays when its
/// last program has ended (its last -p option has no timeout, as .ci/run starts
/// the suite's): the server's working directory is the prefix's server
/// directory, named after the prefix's device and inode.
bool persistent_wineserver_for(const std::string& prefix) {
  struct stat st {};
  if (stat(prefix.c_str(), &st) != 0) return false;
  std::ostringstream name;
  name << "/server-" << std::hex << static_cast<unsigned long long>(st.st_dev) << "-"
       << static_cast<unsigned long long>(st.st_ino);
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return false;
  bool persistent = false;
  while (const dirent* p = readdir(proc)) {
    if (p->d_name[0] < '1' || p->d_name[0] > '9') continue;
    const std::string dir = std::string("/proc/") + p->d_name;
    char cwd[4096];
    const ssize_t n = readlink((dir + "/cwd").c_str(), cwd, sizeof cwd - 1);
    if (n <= 0 || !ends_with(std::string(cwd, static_cast<std::size_t>(n)), name.str())) continue;
    std::ifstream cmdline(dir + "/cmdline");
    std::string last_p;
    for (std::string arg; std::getline(cmdline, arg, '\0');) {
      if (arg.starts_with("-p")) last_p = arg;
    }
    if (last_p == "-p") persistent = true;
  }
  closedir(proc);
  return persistent;
}

TEST(SystemCallDelay, AnInputReplacedOnceOpenedAndBeforeTheTemporaryFileIsKeptApart) {
  // Another run's result renamed over INPUT after this run opened it and
  // before it made its temporary file (one run in ten of four at once on one
  // INPUT, under load): the run converts what it read, keeps its result and
  // names it, and leaves the other file as it is. The moment is made by
  // strace: the return of INPUT's open (the only open of that path it
  // traces, -P) is held back two seconds, and the rename comes meanwhile.
  // Under Wine the Wine server opens files for the program, so it must be
  // one that strace follows: the one running is ended first, and the run
  // starts its own (under strace, Wine takes some seconds to start). The path
  // it opens is the one under the prefix's drive Z:.
  const bool windows = tool::testing_windows_build();
  REQUIRE_CAPABILITY(have_strace(), "strace");
  const std::string text = text_of_blocks();
  const std::string other = "another run's result\r\n";
  TempDir dir;
  write_file(dir / "in.txt", text);
  write_file(dir / "other", other);
  std::string traced_path = dir / "in.txt";
  // A server that was to stay for the rest of the suite is put back once the
  // traced one has gone (it ends with its last program), and the programs Wine
  // runs beside every other are started with it, with none of the tests' pipes.
  struct RestoreServer {
    bool persistent = false;
    ~RestoreServer() {
      if (!persistent) return;
      EXPECT_EQ(std::system("wineserver -w && wineserver -p </dev/null >/dev/null 2>&1 && "
                            "wineboot </dev/null >/dev/null 2>&1"),
                0);
    }
  } restore_server;
  std::string prefix_path;
  if (windows) {
    const char* prefix = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    prefix_path = prefix != nullptr ? std::string(prefix)
                                    : std::string(home != nullptr ? home : "") + "/.wine";
    traced_path = prefix_path + "/dosdevices/z:" + dir.path() + "/in.txt";
    restore_server.persistent = persistent_wineserver_for(prefix_path);
    ASSERT_EQ(std::system("wineserver -k 2>/dev/null; wineserver -w"), 0);
  }
  const std::string input = windows ? "in.txt" : dir / "in.txt";
  tool::Result r;
  std::thread run([&] {
    r = run_traced(
        {input}, dir.path(), dir / "trace",
        {"-P", traced_path, "-e", "trace=openat", "-e", "inject=openat:delay_exit=2000000:when=1"});
  });
  bool open = false;
  for (int i = 0; i < 1500 && !open; ++i) {
    open = some_process_has_open(dir / "in.txt");
    if (!open) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  const bool before = tool::temp_files(dir.path()).empty();
  const bool swapped = open && rename((dir / "other").c_str(), (dir / "in.txt").c_str()) == 0;
  run.join();
  ASSERT_TRUE(swapped) << "INPUT was not seen open";
  EXPECT_TRUE(before) << "the temporary file was there before INPUT was replaced";
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(read_file(dir / "in.txt") == other) << "the other file was replaced";
  const std::vector<std::string> kept = tool::temp_files(dir.path());
  ASSERT_EQ(kept.size(), 1u) << r.out;
  EXPECT_TRUE(ends_with(r.out, expected::not_replaced(windows ? kept[0] : dir / kept[0]))) << r.out;
  EXPECT_TRUE(read_file(dir / kept[0]) == converted(text));
}

TEST(SystemCallFault, AnAclThatCannotBeReadOrWrittenKeepsTheResultPrivate) {
  REQUIRE_STRACE();
  REQUIRE_CAPABILITY(std::system("setfacl --version >/dev/null 2>&1") == 0, "setfacl");
  // What INPUT grants is not known, or cannot be given to the result: INPUT is
  // not replaced, and the result is kept, the runner's alone.
  const std::string text = text_of_blocks();
  for (const char* call : {"fgetxattr", "fsetxattr"}) {
    SCOPED_TRACE(call);
    TempDir dir;
    write_file(dir / "in.txt", text);
    ASSERT_EQ(std::system(("setfacl -m u:65534:r,g::-,o::- " + dir / "in.txt").c_str()), 0);
    const std::string acl = access_acl(dir / "in.txt");
    const tool::Result r = run_traced({"in.txt"}, dir.path(), dir / "trace",
                                      {"-e", std::string("trace=") + call, "-e",
                                       std::string("inject=") + call + ":error=EIO:when=1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(read_file(dir / "in.txt") == text) << "INPUT changed";
    EXPECT_TRUE(access_acl(dir / "in.txt") == acl);
    const std::vector<std::string> kept = tool::temp_files(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(ends_with(r.out, expected::not_replaced(kept[0])));
    EXPECT_TRUE(read_file(dir / kept[0]) == converted(text));
    EXPECT_EQ(tool::file_mode(dir / kept[0]), 0600u);
    EXPECT_TRUE(access_acl(dir / kept[0]).empty());
  }
}

/// The ordinal, among the openat calls of the process `pid`, of the one that
/// creates the temporary file, read from a trace of a run of `trace=openat`.
int ordinal_of_temp_open(const std::string& trace, const std::string& pid) {
  const std::regex open_call(R"re(^(\d+) +openat\((.*))re");
  const std::regex created(R"re(^\d+, "mojiyose-[a-z0-9]+\.tmp", [^)]*O_EXCL)re");
  int opens = 0;
  for (const std::string& line : lines_of(trace)) {
    std::smatch m;
    if (!std::regex_search(line, m, open_call) || m[1] != pid) continue;
    ++opens;
    const std::string rest = m[2];
    if (std::regex_search(rest, created)) return opens;
  }
  return 0;
}

TEST(Interruption, WhileTheTemporaryFileIsCreatedStillRemovesIt) {
  REQUIRE_STRACE();
  // The signal comes once the temporary file exists but before the call that
  // created it has returned (strace holds the return back): the file is
  // already the run's to remove. The run's pid is written by the shell that
  // becomes it, so that the signal goes to the run, not to strace.
  const std::string text = text_of_blocks();
  TempDir dir;
  write_file(dir / "in.txt", text);
  const std::vector<std::string> pid_shell = {"sh", "-c", "echo $$ > \"$0\" && exec \"$@\"",
                                              dir / "pid"};
  std::vector<std::string> traced = {"-e", "trace=openat"};
  traced.insert(traced.end(), pid_shell.begin(), pid_shell.end());
  const tool::Result dry = run_traced({"in.txt"}, dir.path(), dir / "trace", traced);
  ASSERT_EQ(dry.exit_code, 0);
  const std::string dry_pid = read_file(dir / "pid").substr(0, read_file(dir / "pid").find('\n'));
  const int n = ordinal_of_temp_open(dir / "trace", dry_pid);
  ASSERT_GT(n, 0) << "no creation of a temporary file in the trace";

  write_file(dir / "in.txt", text);
  ASSERT_EQ(std::remove((dir / "pid").c_str()), 0);
  traced = {"-e", "trace=openat", "-e",
            "inject=openat:delay_exit=2000000:when=" + std::to_string(n)};
  traced.insert(traced.end(), pid_shell.begin(), pid_shell.end());
  tool::Result r;
  std::thread run([&] { r = run_traced({"in.txt"}, dir.path(), dir / "trace", traced); });
  std::vector<std::string> temp;
  for (int i = 0; i < 500 && (temp = tool::temp_files(dir.path())).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string pid = read_file(dir / "pid");
  const bool sent = temp.size() == 1 && kill(std::stoi(pid), SIGTERM) == 0;
  run.join();
  ASSERT_TRUE(sent) << "no temporary file, or no run to signal";
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_TRUE(read_file(dir / "in.txt") == text) << "INPUT changed";
  EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt", "pid", "trace"}));
}

TEST(SystemCallOrder, TheTextIsDurableBeforeTheRenameAndTheRenameAfter) {
  REQUIRE_STRACE();
  TempDir dir;
  write_file(dir / "in.txt", text_of_blocks());
  const tool::Result r = run_traced(
      {"in.txt"}, dir.path(), dir / "trace",
      {"-e", "trace=openat,fsync,fdatasync,close,fchown,fchmod,rename,renameat,renameat2"});
  ASSERT_EQ(r.exit_code, 0);
  const std::vector<std::string> trace = lines_of(dir / "trace");
  const std::regex created(
      R"re(openat\(\d+, "(mojiyose-[a-z0-9]+\.tmp)", [^)]*O_EXCL[^)]*\) = (\d+))re");
  std::string temp, fd;
  // The line that creates it: the descriptor's number may have been another
  // file's before (closed, as a sanitizer's runtime closes its own files).
  std::size_t creation = 0;
  for (; creation < trace.size(); ++creation) {
    std::smatch m;
    if (std::regex_search(trace[creation], m, created)) {
      temp = m[1];
      fd = m[2];
      break;
    }
  }
  ASSERT_FALSE(temp.empty()) << "no temporary file created with O_EXCL";
  // The first line at or after `from` that holds `needle`, or trace.size().
  auto find = [&](const std::string& needle, std::size_t from) {
    for (std::size_t k = from; k < trace.size(); ++k) {
      if (trace[k].find(needle) != std::string::npos) return k;
    }
    return trace.size();
  };
  std::size_t renamed = trace.size();
  for (std::size_t k = 0; k < trace.size() && renamed == trace.size(); ++k) {
    if (trace[k].find("rename") != std::string::npos &&
        trace[k].find("\"" + temp + "\"") != std::string::npos) {
      renamed = k;
    }
  }
  ASSERT_LT(renamed, trace.size()) << "no rename of " << temp;
  std::smatch dir_fd;
  ASSERT_TRUE(std::regex_search(trace[renamed], dir_fd, std::regex(R"(renameat2?\((\d+),)")))
      << trace[renamed];
  const std::size_t synced = find("fsync(" + fd + ")", creation);
  const std::size_t closed = find("close(" + fd + ")", creation);
  EXPECT_LT(synced, closed) << "the temporary file is synced before it is closed";
  EXPECT_LT(closed, renamed) << "and closed before the rename";
  // The last change of owner, and the first change of mode after it.
  std::size_t owned = trace.size();
  for (std::size_t k = find("fchown(" + fd + ",", creation); k < trace.size();
       k = find("fchown(" + fd + ",", k + 1)) {
    owned = k;
  }
  ASSERT_LT(owned, trace.size()) << "INPUT's owner is given to the temporary file";
  const std::size_t moded = find("fchmod(" + fd + ", 0", owned);
  EXPECT_LT(moded, trace.size())
      << "the mode is set after the owner, whose change would clear its set-ID bits";
  EXPECT_LT(moded, synced) << "INPUT's mode is given before the sync";
  EXPECT_LT(find("fsync(" + dir_fd[1].str() + ")", renamed), trace.size())
      << "the directory is synced after the rename";
}

TEST(SystemCallOrder, MarksOnATerminalGoOutInFewWrites) {
  REQUIRE_STRACE();
  TempDir dir;
  constexpr std::size_t LINES = 2000000;
  std::string text;
  text.reserve(LINES * 2);
  for (std::size_t k = 0; k < LINES; ++k) text += "a\n";
  write_file(dir / "in.txt", text);
  tool::Options options{dir.path()};
  options.terminal = true;
  options.env = {"LC_ALL=C"};  // the Shift_JIS marks, one byte each
  options.wrapper = under_strace(dir / "trace");
  options.wrapper.insert(options.wrapper.end(), {"-e", "trace=write,writev"});
  const tool::Result r = tool::run({"--progress=marks", "in.txt", "out.txt"}, options);
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out == expected::success("in.txt", "out.txt", LINES)) << "every mark arrives";
  int console_writes = 0;
  const std::regex to_stdout(R"(^\d+ +writev?\(1,)");
  for (const std::string& line : lines_of(dir / "trace")) {
    if (std::regex_search(line, to_stdout)) ++console_writes;
  }
  // Two million marks in writes of up to 64 KiB (the console's buffer) make
  // about 31, and a few more for the messages and the end of each block; one
  // write per mark, or per line, would make millions.
  EXPECT_LE(console_writes, 64) << "the marks go out a buffer at a time, not one by one";
}

TEST(SystemCallOrder, NothingPastTheBlockWithTheCtrlZIsRead) {
  REQUIRE_STRACE();
  // In DOS text the first Ctrl-Z ends the text: the block that holds it is
  // the last read. A read past it may wait for as long as the file system
  // likes (a stalled network or FUSE file), for bytes that are never used.
  // (By default, where the Ctrl-Z comes before anything shows the reading,
  // the window after it is read to decide whether it ends the text.)
  constexpr std::size_t BLOCK = 512 * 1024;
  const struct {
    std::size_t at;  ///< where the Ctrl-Z is
    int reads;       ///< the reads of INPUT the run needs
  } cases[] = {{0, 1}, {3, 1}, {BLOCK - 1, 1}, {BLOCK, 2}, {BLOCK + 7, 2}, {2 * BLOCK - 1, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE("a Ctrl-Z at byte " + std::to_string(c.at));
    TempDir dir;
    std::string text(4 * BLOCK, 'x');
    text[c.at] = '\x1A';
    write_file(dir / "in.txt", text);
    const tool::Result r = run_traced({"--eol=dos", "in.txt", "out.txt"}, dir.path(), dir / "trace",
                                      {"-P", "in.txt", "-e", "trace=read"});
    ASSERT_EQ(r.exit_code, 0);
    const reference::Converted want = reference::convert_file(text);
    EXPECT_TRUE(read_file(dir / "out.txt") == want.bytes);
    EXPECT_TRUE(same_bytes(r.out, expected::success("in.txt", "out.txt", want.pieces)));
    int reads = 0;
    const std::regex read_call(R"re(^\d+ +read\()re");
    for (const std::string& line : lines_of(dir / "trace")) {
      if (std::regex_search(line, read_call)) ++reads;
    }
    EXPECT_EQ(reads, c.reads);
  }
}

/// How many threads a traced run started, from a trace of `trace=clone,clone3`.
int threads_started(const std::string& trace) {
  int n = 0;
  const std::regex clone_call(R"re(^\d+ +clone3?\()re");
  for (const std::string& line : lines_of(trace)) {
    if (std::regex_search(line, clone_call)) ++n;
  }
  return n;
}

TEST(Threads, StartOnlyWhereTheyPay) {
  REQUIRE_STRACE();
  // The other traces here hold the command's calls as the emulator passes
  // them on; its threads are not the command's alone.
  SKIP_UNDER_EMULATOR("qemu-user starts a thread of its own");
  REQUIRE_CAPABILITY(std::system("taskset -c 0,1 true >/dev/null 2>&1") == 0,
                     "taskset and two processors");
  TempDir dir;
  write_file(dir / "small.txt", to_sjis("ｱｲｳ１２\r\n"));
  std::string big;
  while (big.size() < 3 * 1000 * 1000) big += to_sjis("ﾃﾞｰﾀ１２３ＡＢＣ漢字ｶﾅ\r\n");
  write_file(dir / "big.txt", big);
  write_file(dir / "one_block.txt", big.substr(0, 500 * 1000));
  // Longer than the split choice's first round of 16 blocks of 512 KiB.
  std::string long_text;
  while (long_text.size() < 10 * 1000 * 1000) long_text += big;
  write_file(dir / "long.txt", long_text);
  struct Case {
    const char* what;
    const char* input;
    const char* cpus;  ///< for taskset; "" for all
    int least, most;   ///< threads that must start, and that may
  };
  const Case cases[] = {
      // A file of one block is read, converted and written on the main thread.
      {"a small file", "small.txt", "", 0, 0},
      // So is one that fits in one block, however large it is.
      {"a file of one block", "one_block.txt", "", 0, 0},
      // On one processor nothing runs beside the main thread: a thread would
      // only take turns with it.
      {"one processor", "big.txt", "0", 0, 0},
      // On two, the writer; no reader ahead, which would only take turns with
      // it. The parts are tried only after the first 16 blocks (the split
      // choice's first round), so a text of a few megabytes starts no helper...
      {"two processors", "big.txt", "0,1", 1, 1},
      // ... and a longer one the helper of the second part too.
      {"two processors, a long text", "long.txt", "0,1", 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tool::Options options{dir.path()};
    if (*c.cpus != '\0') options.wrapper = {"taskset", "-c", c.cpus};
    const std::vector<std::string> traced = under_strace(dir / "trace");
    options.wrapper.insert(options.wrapper.end(), traced.begin(), traced.end());
    options.wrapper.insert(options.wrapper.end(), {"-e", "trace=clone,clone3"});
    const tool::Result r = tool::run({c.input, "out.txt"}, options);
    EXPECT_EQ(r.exit_code, 0);
    const int started = threads_started(dir / "trace");
    EXPECT_GE(started, c.least);
    EXPECT_LE(started, c.most);
    EXPECT_TRUE(read_file(dir / "out.txt") == converted(read_file(dir / c.input)));
  }
}

}  // namespace
