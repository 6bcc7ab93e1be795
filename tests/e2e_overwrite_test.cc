// The overwrite form under pressure: many runs at once in one directory, a
// link swapped in during a run, interruptions, a standard output that fails,
// users who may not write, deep and unwritable directories. INPUT always ends
// as the old text or the new one, and nothing is left behind that the run does
// not name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "e2e_support.h"

namespace {

using namespace e2e;

constexpr uid_t NOBODY = 65534;

std::string output_not_opened(const std::string& input) {
  return expected::banner() + expected::sjis_console("入力ファイル・・・") + input + "\r\n" +
         expected::sjis_console("出力ファイルがオープンできません\n");
}

/// Short lines enough that their marks fill a pipe nobody reads: the run then
/// waits mid-way, its temporary file open, until the pipe is read or closed.
std::string many_short_lines() {
  std::string lines;
  for (int i = 0; i < 400000; ++i) lines += to_sjis("ｱ\n");
  return lines;
}

/// Waits until `dir` holds a temporary file of the command, for at most five seconds.
std::vector<std::string> wait_for_temp_file(const std::string& dir) {
  std::vector<std::string> found;
  for (int i = 0; i < 500 && (found = tool::temp_files(dir)).empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return found;
}

/// Every signal whose default action ends a process and that a process can
/// catch: all but SIGKILL and SIGSTOP, and SIGPIPE and SIGXFSZ, which the
/// command ignores so that they are write errors. The fault signals among them
/// are sent with kill here, by another process.
std::vector<int> catchable_ending_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                              SIGFPE,  SIGUSR1, SIGSEGV,   SIGUSR2, SIGALRM, SIGTERM, SIGSTKFLT,
                              SIGXCPU, SIGIO,   SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS};
  // qemu-user keeps the first two real-time signals for itself: sent to it,
  // they end the emulator without reaching the command. And it takes a fault
  // signal that arrives while it runs its own code (translating, say) for a
  // fault of its own, and ends with SIGSEGV before the command's handler runs
  // (seen about once in six runs with SIGFPE sent). So under an emulator these
  // are left out, and said so; the native builds send them all.
  const bool emulated = tool::testing_under_emulator();
  if (emulated) {
    const std::vector<int> faults = {SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV};
    std::erase_if(signals, [&](int sig) { return std::ranges::count(faults, sig) != 0; });
    std::printf(
        "signals %d, %d, %d, %d, %d, %d and %d not sent: qemu-user keeps the first two "
        "for itself and takes the fault signals for its own faults\n",
        SIGRTMIN, SIGRTMIN + 1, SIGILL, SIGTRAP, SIGBUS, SIGFPE, SIGSEGV);
  }
  const int first_real_time = emulated ? SIGRTMIN + 2 : SIGRTMIN;
  for (int sig = first_real_time; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

/// Waits up to `limit` for `pid` to end; SIGKILL after that. Sets `took` to the time waited.
tool::Result wait_at_most(pid_t pid, std::chrono::milliseconds limit, bool& ended,
                          std::chrono::milliseconds& took) {
  const auto begin = std::chrono::steady_clock::now();
  int status = 0;
  ended = false;
  while (std::chrono::steady_clock::now() - begin < limit) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               begin);
  if (ended) {
    tool::Result r;
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
    return r;
  }
  kill(pid, SIGKILL);
  return tool::wait_for(pid);
}

TEST(Concurrency, SixteenOverwriteRunsInOneWorkingDirectory) {
  constexpr int RUNS = 16;
  TempDir dir;
  for (int d = 0; d < 4; ++d)
    ASSERT_EQ(mkdir((dir / ("sub" + std::to_string(d))).c_str(), 0755), 0);
  std::mt19937 rng(16);
  const std::string alphabet = to_sjis("ｱｲｳｶﾞﾊﾟ漢字１Ａ（）ab\r\n");
  std::vector<std::string> names, texts;
  for (int k = 0; k < RUNS; ++k) {
    // Eight side by side in the working directory, eight in four subdirectories.
    names.push_back((k < 8 ? "" : "sub" + std::to_string(k % 4) + "/") + "in" + std::to_string(k) +
                    ".txt");
    std::string text;
    const std::size_t size = 1000 + static_cast<std::size_t>(k) * 150000;
    while (text.size() < size) {
      const std::size_t at = rng() % alphabet.size();
      text += alphabet.substr(at, 1 + rng() % (alphabet.size() - at));
    }
    text += "\r\n";
    texts.push_back(text);
    write_file(dir / names[k], text);
  }
  std::vector<std::thread> threads;
  std::vector<tool::Result> results(RUNS);
  for (int k = 0; k < RUNS; ++k) {
    threads.emplace_back([&, k] { results[k] = tool::run({names[k]}, {dir.path()}); });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < RUNS; ++k) {
    EXPECT_EQ(results[k].exit_code, 0) << names[k];
    EXPECT_EQ(results[k].out.substr(results[k].out.size() - expected::finished().size()),
              expected::finished())
        << names[k];
    EXPECT_TRUE(read_file(dir / names[k]) == converted(texts[k])) << names[k];
  }
  std::vector<std::string> top;
  for (int k = 0; k < 8; ++k) top.push_back(names[k]);
  for (int d = 0; d < 4; ++d) top.push_back("sub" + std::to_string(d));
  std::sort(top.begin(), top.end());
  EXPECT_EQ(tool::list_dir(dir.path()), top);
  for (int d = 0; d < 4; ++d) {
    const std::string sub = "sub" + std::to_string(d);
    std::vector<std::string> two = {"in" + std::to_string(8 + d) + ".txt",
                                    "in" + std::to_string(12 + d) + ".txt"};
    std::sort(two.begin(), two.end());
    EXPECT_EQ(tool::list_dir(dir / sub), two);
  }
}

TEST(Concurrency, FourRunsOnOneInputEndWithItsConversion) {
  TempDir dir;
  std::string text;
  while (text.size() < 3 * 1000 * 1000) text += to_sjis("ﾃﾞｰﾀ１２３ＡＢＣ漢字\r\n");
  write_file(dir / "in.txt", text);
  std::vector<std::thread> threads;
  std::vector<tool::Result> results(4);
  for (int k = 0; k < 4; ++k) {
    threads.emplace_back([&, k] { results[k] = tool::run({"in.txt"}, {dir.path()}); });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_TRUE(read_file(dir / "in.txt") == converted(text));
  // A run whose INPUT was replaced by another run meanwhile keeps its result and names it.
  std::vector<std::string> kept;
  for (const tool::Result& r : results) {
    if (r.exit_code == 0) continue;
    EXPECT_EQ(r.exit_code, 1);
    const std::vector<std::string> left = tool::temp_files(dir.path());
    bool named = false;
    for (const std::string& name : left) {
      const std::string message = expected::not_replaced(name);
      if (r.out.size() >= message.size() &&
          r.out.compare(r.out.size() - message.size(), message.size(), message) == 0) {
        named = true;
        kept.push_back(name);
        EXPECT_TRUE(read_file(dir / name) == converted(text));
      }
    }
    EXPECT_TRUE(named) << "a failed run names no file that is there";
  }
  kept.push_back("in.txt");
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(tool::list_dir(dir.path()), kept);
}

TEST(OverwriteForm, AnInputChangedDuringTheRunIsNeverReplaced) {
  // While the run converts INPUT, INPUT is changed: its name made a link to a
  // file of someone else's (in a directory that other person may write), text
  // appended in place or rewritten at its start (its size unchanged), another
  // file saved over it as an editor does, or it is made read-only (as
  // `attrib +r` does under Wine). The change is kept, the link's target
  // untouched, and the result kept and named. With no change, INPUT is
  // replaced: the run was frozen and went on as any other. The Windows build
  // runs the same under Wine (a run frozen on an unread pipe there too), all
  // but the link, which Windows has no part in.
  struct Change {
    const char* what;
    void (*make)(const TempDir& shared, const TempDir& guarded);
    bool posix_only;
  };
  const Change changes[] = {
      {"no change", [](const TempDir&, const TempDir&) {}, false},
      {"a link swapped in",
       [](const TempDir& shared, const TempDir& guarded) {
         ASSERT_EQ(symlink((guarded / "victim").c_str(), (shared / "swap").c_str()), 0);
         ASSERT_EQ(rename((shared / "swap").c_str(), (shared / "in.txt").c_str()), 0);
       },
       true},
      {"text appended in place",
       [](const TempDir& shared, const TempDir&) {
         const int fd = open((shared / "in.txt").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(write(fd, "ADDED\r\n", 7), 7);
         close(fd);
       },
       false},
      {"as many bytes rewritten in place at its start",
       [](const TempDir& shared, const TempDir&) {
         const int fd = open((shared / "in.txt").c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(pwrite(fd, "NEW!", 4, 0), 4);
         close(fd);
       },
       false},
      {"one byte rewritten in place in its middle",
       [](const TempDir& shared, const TempDir&) {
         const int fd = open((shared / "in.txt").c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         ASSERT_EQ(pwrite(fd, "\n", 1, 400001), 1);
         close(fd);
       },
       false},
      {"another file saved over it",
       [](const TempDir& shared, const TempDir&) {
         write_file(shared / "saved", "SAVED\r\n");
         ASSERT_EQ(rename((shared / "saved").c_str(), (shared / "in.txt").c_str()), 0);
       },
       false},
      {"made read-only",
       [](const TempDir& shared, const TempDir&) {
         ASSERT_EQ(chmod((shared / "in.txt").c_str(), 0444), 0);
       },
       false},
  };
  const std::string lines = many_short_lines();
  for (const Change& change : changes) {
    if (change.posix_only && tool::testing_windows_build()) continue;
    SCOPED_TRACE(change.what);
    TempDir shared;
    TempDir guarded;
    write_file(guarded / "victim", "precious");
    write_file(shared / "in.txt", lines);
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread({shared / "in.txt"}, {guarded.path()}, pipe_fd);
    ASSERT_EQ(wait_for_temp_file(shared.path()).size(), 1u);
    // A file's times advance in steps (a clock tick of a few milliseconds):
    // the change comes a few steps after INPUT was written.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    change.make(shared, guarded);
    const std::string changed = read_file(shared / "in.txt");
    const tool::Result r = tool::finish_unread(pid, pipe_fd);
    EXPECT_TRUE(same_bytes(read_file(guarded / "victim"), "precious"));
    EXPECT_EQ(tool::list_dir(guarded.path()), only({"victim"}));
    const std::string head = expected::opened(shared / "in.txt", shared / "in.txt");
    EXPECT_TRUE(r.out.compare(0, head.size(), head) == 0);
    const std::vector<std::string> left = tool::temp_files(shared.path());
    if (&change == &changes[0]) {  // no change
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_TRUE(left.empty());
      EXPECT_TRUE(read_file(shared / "in.txt") == converted(lines)) << "INPUT not replaced";
      continue;
    }
    EXPECT_TRUE(read_file(shared / "in.txt") == changed) << "the change was lost";
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(left.size(), 1u);
    if (left.size() != 1) continue;  // on to the next change
    const std::string tail = expected::not_replaced(shared / left[0]);
    EXPECT_TRUE(r.out.size() > tail.size() &&
                r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0);
    // What was read: the text before the change, or with the appended text,
    // which the run reads when it comes to it.
    const std::string kept = read_file(shared / left[0]);
    EXPECT_TRUE(kept == converted(lines) || kept == converted(changed));
  }
}

TEST(Interruption, BeforeTheKeptFileIsNamedRemovesIt) {
  SKIP_ON_WINDOWS_BUILD("POSIX signals");
  // A read-only INPUT is not replaced; the run is interrupted while the
  // message that names the kept result waits on a full pipe. A file that no
  // message names is not left behind.
  TempDir dir;
  std::string lines;
  for (int i = 0; i < 70000; ++i) lines += "a\n";  // console output just over a pipe's 64 KiB
  write_file(dir / "ro.txt", lines);
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  int pipe_fd = -1;
  const pid_t pid = tool::start_unread({"ro.txt"}, {dir.path()}, pipe_fd);
  ASSERT_EQ(wait_for_temp_file(dir.path()).size(), 1u);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  const tool::Result r = tool::finish_unread(pid, pipe_fd);
  EXPECT_EQ(r.signal, SIGINT);
  EXPECT_TRUE(same_bytes(read_file(dir / "ro.txt"), lines));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"ro.txt"}));
}

TEST(Interruption, BeforeTheRenameRemovesTheTemporaryFileBesideInput) {
  SKIP_ON_WINDOWS_BUILD("POSIX signals and modes");
  // Every signal that would end the run, the fault signals sent by another
  // process included: the run is blocked on a console write, which must not
  // keep the signal from acting.
  const NoCoreFiles no_cores;
  const std::string lines = many_short_lines();
  for (int sig : catchable_ending_signals()) {
    SCOPED_TRACE("signal " + std::to_string(sig) + " (" + strsignal(sig) + ")");
    TempDir work;
    TempDir data;
    write_file(data / "in.txt", lines);
    ASSERT_EQ(chmod((data / "in.txt").c_str(), 0644), 0);
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread({data / "in.txt"}, {work.path()}, pipe_fd);
    // Nobody reads the marks, so the run cannot have finished: it waits on the pipe.
    const std::vector<std::string> temp = wait_for_temp_file(data.path());
    ASSERT_EQ(temp.size(), 1u) << sig;
    // The temporary file is the runner's alone while it lies there, whatever INPUT's mode.
    EXPECT_EQ(tool::file_mode(data / temp[0]), 0600u) << sig;
    EXPECT_TRUE(tool::list_dir(work.path()).empty()) << sig;
    ASSERT_EQ(kill(pid, sig), 0);
    const tool::Result r = tool::wait_for(pid);
    close(pipe_fd);
    EXPECT_EQ(r.signal, sig);
    EXPECT_TRUE(same_bytes(read_file(data / "in.txt"), lines)) << sig;
    EXPECT_EQ(tool::list_dir(data.path()), only({"in.txt"})) << sig;
    EXPECT_TRUE(tool::list_dir(work.path()).empty()) << sig;
  }
}

TEST(Interruption, AfterTheRenameOnAStalledConsoleEndsTheRunAtOnceWithSuccess) {
  SKIP_ON_WINDOWS_BUILD("POSIX signals and a FIFO");
  // The console is a FIFO that is already full and that nobody reads: the
  // first console write comes after the rename (a redirected console is
  // written at the end) and blocks for ever. Every signal that would end the
  // run is then held off: INPUT is replaced, and the run must end at once,
  // with exit status 0, although the console cannot take the completion
  // message.
  const NoCoreFiles no_cores;
  const std::string text = to_sjis("ﾃﾞｰﾀ１２３\r\n");
  std::chrono::milliseconds slowest{0};
  for (int sig : catchable_ending_signals()) {
    SCOPED_TRACE("signal " + std::to_string(sig) + " (" + strsignal(sig) + ")");
    TempDir dir;
    TempDir console;
    write_file(dir / "in.txt", text);
    ASSERT_EQ(mkfifo((console / "fifo").c_str(), 0600), 0);
    // Both ends held here, so that neither open waits; filled until it takes no more.
    const int fifo = open((console / "fifo").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const std::string junk(4096, 'j');
    while (write(fifo, junk.data(), junk.size()) > 0) {
    }
    tool::Options options{dir.path()};
    options.stdout_kind = tool::Options::Stdout::File;
    options.stdout_file = console / "fifo";
    options.stdout_flags = O_WRONLY;
    int unused = -1;
    const pid_t pid = tool::start_unread({"in.txt"}, options, unused);
    // The rename is seen from here: INPUT converted, no temporary file.
    bool renamed = false;
    for (int i = 0; i < 500 && !renamed; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      renamed =
          read_file(dir / "in.txt") == converted(text) && tool::temp_files(dir.path()).empty();
    }
    EXPECT_TRUE(renamed);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the console write
    ASSERT_EQ(kill(pid, sig), 0);
    bool ended = false;
    std::chrono::milliseconds took{0};
    const tool::Result r = wait_at_most(pid, std::chrono::milliseconds(1000), ended, took);
    close(unused);
    close(fifo);
    EXPECT_TRUE(ended) << "still running a second after the signal";
    slowest = std::max(slowest, took);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(read_file(dir / "in.txt") == converted(text));
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
  }
  std::printf("the slowest run ended %lld ms after its signal\n",
              static_cast<long long>(slowest.count()));
}

TEST(Interruption, AFaultOfTheCommandsOwnEndsItAtOnceBeforeAndAfterTheRename) {
  SKIP_ON_WINDOWS_BUILD("POSIX signals");
#ifndef MOJIYOSE_TRAP_SYSCALLS
  GTEST_SKIP() << "no seccomp helper for this host";
#else
  // A system call answered by SIGSYS is a fault the command raises itself, as
  // SIGSEGV from a bad access is: the run cannot go on. At the rename, the
  // temporary file is removed first; after the rename, when interruptions
  // from outside are held off, the fault still ends the run.
  const NoCoreFiles no_cores;
  const struct {
    const char* what;
    const char* calls;  ///< for trap_syscalls
    bool replaced;      ///< whether INPUT is replaced before the fault
  } cases[] = {
      {"at the rename", "renameat,renameat2", false},
      {"at the exit, after the rename", "exit_group", true},
  };
  const std::string text = to_sjis("ﾃﾞｰﾀ１２３\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "in.txt", text);
    tool::Options options{dir.path()};
    options.wrapper = {MOJIYOSE_TRAP_SYSCALLS, c.calls};
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread({"in.txt"}, options, pipe_fd);
    bool ended = false;
    std::chrono::milliseconds took{0};
    const tool::Result r = wait_at_most(pid, std::chrono::milliseconds(5000), ended, took);
    close(pipe_fd);
    EXPECT_TRUE(ended) << "the fault did not end the run";
    EXPECT_EQ(r.signal, SIGSYS);
    EXPECT_TRUE(read_file(dir / "in.txt") == (c.replaced ? converted(text) : text));
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
  }
#endif
}

TEST(Console, AStandardOutputThatFailsChangesNothing) {
  SKIP_ON_WINDOWS_BUILD("POSIX standard streams");
  using Stdout = tool::Options::Stdout;
  const std::string lines = many_short_lines();
  for (Stdout kind : {Stdout::DevFull, Stdout::Closed, Stdout::ReaderGone}) {
    const int k = static_cast<int>(kind);
    TempDir dir;
    tool::Options options{dir.path()};
    options.stdout_kind = kind;
    write_file(dir / "a.txt", lines);
    const tool::Result one = tool::run({"a.txt"}, options);
    EXPECT_EQ(one.signal, 0) << k;
    EXPECT_EQ(one.exit_code, 0) << k;
    EXPECT_TRUE(read_file(dir / "a.txt") == converted(lines)) << k;
    write_file(dir / "b.txt", lines);
    const tool::Result two = tool::run({"b.txt", "out.txt"}, options);
    EXPECT_EQ(two.signal, 0) << k;
    EXPECT_EQ(two.exit_code, 0) << k;
    EXPECT_TRUE(read_file(dir / "out.txt") == converted(lines)) << k;
    EXPECT_EQ(tool::list_dir(dir.path()), only({"a.txt", "b.txt", "out.txt"})) << k;
  }
  // A non-blocking pipe that fills is waited on: every message and mark arrives.
  TempDir dir;
  tool::Options late{dir.path()};
  late.stdout_kind = Stdout::NonBlockingLate;
  write_file(dir / "a.txt", lines);
  const tool::Result r = tool::run({"a.txt"}, late);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(r.out == expected::success("a.txt", "a.txt", 400000));
  EXPECT_TRUE(read_file(dir / "a.txt") == converted(lines));
}

TEST(Console, AppendedToInputOrOutputFallsSilentAndTheTextStaysClean) {
  // Under Wine a standard handle inherited from a Linux parent answers only
  // FileIdInfo, and without its volume: the case runs there too.
  // `mojiyose f >> f`, `mojiyose f g >> f`, `mojiyose f g >> g`: the console is
  // a file the run reads or writes, and the messages must not enter the text.
  const std::string lines = many_short_lines();  // marks well over the console's 64 KiB
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* console;
    const char* converted_file;
  };
  const Case cases[] = {
      {"overwrite form, console appended to INPUT", {"f.txt"}, "f.txt", "f.txt"},
      {"two names, console appended to INPUT", {"f.txt", "g.txt"}, "f.txt", "g.txt"},
      {"two names, console appended to OUTPUT", {"f.txt", "g.txt"}, "g.txt", "g.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    write_file(dir / "f.txt", lines);
    write_file(dir / "g.txt", "");
    tool::Options options{dir.path()};
    options.stdout_kind = tool::Options::Stdout::File;
    options.stdout_file = dir / c.console;
    options.stdout_flags = O_WRONLY | O_APPEND;
    // A console that is not silenced feeds the run what it writes: the run
    // would go on, and meets these limits instead.
    options.file_size_limit = 8 << 20;
    options.time_limit_seconds = 60;
    const tool::Result r = tool::run(c.args, options);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(read_file(dir / c.converted_file) == converted(lines));
    if (std::string(c.converted_file) != "f.txt") {
      EXPECT_TRUE(read_file(dir / "f.txt") == lines) << "INPUT changed";
    }
  }
}

TEST(SameFile, IsReportedToAUserWhoMayNotWriteInput) {
  SKIP_ON_WINDOWS_BUILD("POSIX users");
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  write_file(dir / "a.txt", to_sjis("ｱ\n"));
  tool::Options options{dir.path()};
  if (geteuid() == 0) {
    options.as_nobody = true;  // the super-user may write any file
    ASSERT_EQ(chmod((dir / "a.txt").c_str(), 0644), 0);
  } else {
    ASSERT_EQ(chmod((dir / "a.txt").c_str(), 0444), 0);
  }
  const tool::Result r = tool::run({"a.txt", "./a.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(same_bytes(
      r.out, expected::banner() + expected::sjis_console("入力ファイル・・・") + "a.txt\r\n" +
                 expected::sjis_console("入力ファイルと出力ファイルが同じです\n")));
  EXPECT_TRUE(same_bytes(read_file(dir / "a.txt"), to_sjis("ｱ\n")));
}

TEST(OverwriteForm, UnwritableDirectoryIsRefusedBeforeAnythingIsConverted) {
  SKIP_ON_WINDOWS_BUILD("POSIX permissions");
  // INPUT may be written, its directory may not: no temporary file can lie beside it.
  TempDir work;
  TempDir locked;
  write_file(locked / "a.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(chmod((locked / "a.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod(work.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(locked.path().c_str(), 0555), 0);
  tool::Options options{work.path()};
  options.as_nobody = geteuid() == 0;  // the super-user may write any directory
  const tool::Result r = tool::run({locked / "a.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(same_bytes(r.out, output_not_opened(locked / "a.txt")));
  EXPECT_TRUE(same_bytes(read_file(locked / "a.txt"), to_sjis("ｱ\n")));
  EXPECT_EQ(tool::list_dir(locked.path()), only({"a.txt"}));
  EXPECT_TRUE(tool::list_dir(work.path()).empty());
}

TEST(ReadOnlyInput, IsNotReplacedAndTheResultIsKeptBesideIt) {
  // The message names the kept file as it can be opened from the working
  // directory, through a directory part and a link to another directory.
  TempDir dir;
  for (const char* sub : {"work", "data", "links"}) {
    ASSERT_EQ(mkdir((dir / sub).c_str(), 0755), 0);
  }
  write_file(dir / "data/ro.txt", to_sjis("ｱｲ\n"));
  ASSERT_EQ(chmod((dir / "data/ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(symlink("../data/ro.txt", (dir / "links/ro.txt").c_str()), 0);
  for (const std::string input : {"../data/ro.txt", "../links/ro.txt"}) {
    const tool::Result r = tool::run({input}, {dir / "work"});
    const std::vector<std::string> kept = tool::temp_files(dir / "data");
    ASSERT_EQ(kept.size(), 1u) << input;
    const std::string shown =
        (input == "../data/ro.txt" ? "../data/" : "../links/../data/") + kept[0];
    EXPECT_EQ(r.exit_code, 1) << input;
    EXPECT_TRUE(same_bytes(
        r.out, expected::opened(input, input) + expected::marks(1) + expected::not_replaced(shown)))
        << input;
    EXPECT_TRUE(same_bytes(read_file(dir / ("work/" + shown)), to_sjis("アイ\r\n"))) << input;
    EXPECT_TRUE(same_bytes(read_file(dir / "data/ro.txt"), to_sjis("ｱｲ\n")));
    EXPECT_EQ(tool::file_mode(dir / "data/ro.txt"), 0444u);
    if (!tool::testing_windows_build()) {
      EXPECT_EQ(tool::file_mode(dir / ("data/" + kept[0])), 0600u) << "the owner's alone";
    }
    ASSERT_EQ(unlink((dir / ("data/" + kept[0])).c_str()), 0);
    EXPECT_TRUE(tool::list_dir(dir / "work").empty());
    if (tool::testing_windows_build()) break;  // no symbolic links there
  }
}

TEST(OverwriteForm, WorksFromAWorkingDirectoryDeeperThanPathMax) {
  SKIP_ON_WINDOWS_BUILD("POSIX path lengths");
  TempDir dir;
  // Built and removed one level at a time, relative to the level above.
  const std::string level(200, 'd');
  constexpr int LEVELS = 25;  // over 5000 bytes below the temporary directory
  int at = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  std::vector<int> fds = {at};
  for (int i = 0; i < LEVELS; ++i) {
    ASSERT_EQ(mkdirat(fds.back(), level.c_str(), 0755), 0);
    fds.push_back(openat(fds.back(), level.c_str(), O_RDONLY | O_DIRECTORY));
    ASSERT_GE(fds.back(), 0);
  }
  std::string deep = dir.path();
  for (int i = 0; i < LEVELS; ++i) deep += "/" + level;
  ASSERT_GT(deep.size(), 4096u);
  const std::string text = to_sjis("ﾌｧｲﾙ１\r\n");
  const int in = openat(fds.back(), "in.txt", O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(write(in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(in);
  const tool::Result r = tool::run({"in.txt"}, {deep});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(r.out, expected::success("in.txt", "in.txt", 1)));
  char got[64] = {};
  const int back = openat(fds.back(), "in.txt", O_RDONLY);
  ASSERT_GE(back, 0);
  const ssize_t n = read(back, got, sizeof got);
  close(back);
  EXPECT_EQ(std::string(got, static_cast<std::size_t>(n > 0 ? n : 0)), to_sjis("ファイル1\r\n"));
  EXPECT_EQ(unlinkat(fds.back(), "in.txt", 0), 0) << "only INPUT is left";
  for (int i = LEVELS; i > 0; --i) {
    close(fds[i]);
    EXPECT_EQ(unlinkat(fds[i - 1], level.c_str(), AT_REMOVEDIR), 0)
        << "nothing else at level " << i;
  }
  close(at);
}

TEST(OverwriteForm, KeepsSetIdAndStickyBitsAndAnotherUsersOwnership) {
  SKIP_ON_WINDOWS_BUILD("POSIX modes and owners");
  REQUIRE_CAPABILITY(geteuid() == 0, "the super-user's rights, to give a file to another owner");
  TempDir dir;
  for (unsigned mode : {04755u, 02750u, 01644u, 06775u}) {
    write_file(dir / "f.txt", to_sjis("ｱ\n"));
    ASSERT_EQ(chown((dir / "f.txt").c_str(), NOBODY, NOBODY), 0);
    ASSERT_EQ(chmod((dir / "f.txt").c_str(), mode), 0);
    const tool::Result r = tool::run({"f.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << std::oct << mode;
    struct stat st;
    ASSERT_EQ(stat((dir / "f.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(st.st_uid, NOBODY);
    EXPECT_EQ(st.st_gid, NOBODY);
    EXPECT_TRUE(same_bytes(read_file(dir / "f.txt"), to_sjis("ア\r\n")));
  }
}

TEST(OverwriteForm, SetIdBitsAreDroppedWhereTheOwnerCannotBeKept) {
  SKIP_ON_WINDOWS_BUILD("POSIX modes and owners");
  REQUIRE_CAPABILITY(geteuid() == 0, "the super-user's rights, to run as another user");
  // nobody replaces a set-user-ID file of root's that nobody may write through
  // its group: the new file is nobody's, so it must not be set-user-ID.
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  write_file(dir / "f.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(chown((dir / "f.txt").c_str(), 0, NOBODY), 0);
  ASSERT_EQ(chmod((dir / "f.txt").c_str(), 04777), 0);
  tool::Options options{dir.path()};
  options.as_nobody = true;
  const tool::Result r = tool::run({"f.txt"}, options);
  EXPECT_EQ(r.exit_code, 0);
  struct stat st;
  ASSERT_EQ(stat((dir / "f.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, NOBODY);
  EXPECT_EQ(st.st_mode & 07777, 0777u);
  EXPECT_TRUE(same_bytes(read_file(dir / "f.txt"), to_sjis("ア\r\n")));
}

TEST(OverwriteForm, AGroupThatCannotBeKeptGrantsNoMoreThanInputDid) {
  SKIP_ON_WINDOWS_BUILD("POSIX modes and owners");
  REQUIRE_CAPABILITY(geteuid() == 0, "the super-user's rights, to run as another user");
  // nobody replaces root's file of group 100, which group 100 may not read
  // but others may: the new file is nobody's, so group 100's members count as
  // others there, and others must not read it either.
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  // INPUT's mode → the new file's: group and others each get what both had.
  const struct {
    unsigned mode;
    unsigned kept;
  } cases[] = {{0604, 0600}, {0664, 0644}, {0646, 0644}, {0666, 0666},
               {0606, 0600}, {0667, 0666}, {0674, 0644}, {0756, 0744}};
  for (const auto [mode, kept] : cases) {
    write_file(dir / "f.txt", to_sjis("ｱ\n"));
    ASSERT_EQ(chown((dir / "f.txt").c_str(), 0, 100), 0);
    ASSERT_EQ(chmod((dir / "f.txt").c_str(), mode), 0);
    tool::Options options{dir.path()};
    options.as_nobody = true;
    const tool::Result r = tool::run({"f.txt"}, options);
    EXPECT_EQ(r.exit_code, 0) << std::oct << mode;
    EXPECT_EQ(tool::file_mode(dir / "f.txt"), kept) << std::oct << mode;
    EXPECT_TRUE(same_bytes(read_file(dir / "f.txt"), to_sjis("ア\r\n")));
  }
}

TEST(OverwriteForm, KeepsInputsAccessControlListAndDropsAnInheritedOne) {
  SKIP_ON_WINDOWS_BUILD("POSIX ACLs");
  REQUIRE_CAPABILITY(std::system("setfacl --version >/dev/null 2>&1") == 0, "setfacl");
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "plain").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((dir / "inheriting").c_str(), 0755), 0);
  // INPUT's own ACL: nobody may read and write, the owning group nothing.
  write_file(dir / "plain/acl.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(std::system(("setfacl -m u:65534:rw,g::-,o::- " + dir / "plain/acl.txt").c_str()), 0);
  const std::string acl = access_acl(dir / "plain/acl.txt");
  ASSERT_FALSE(acl.empty());
  // A directory whose default ACL would give nobody what INPUT never gave.
  write_file(dir / "inheriting/secret.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(chmod((dir / "inheriting/secret.txt").c_str(), 0640), 0);
  ASSERT_EQ(std::system(("setfacl -d -m u:65534:rwx " + dir / "inheriting").c_str()), 0);
  for (const char* input : {"plain/acl.txt", "inheriting/secret.txt"}) {
    const tool::Result r = tool::run({input}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << input;
    EXPECT_TRUE(same_bytes(read_file(dir / input), to_sjis("ア\r\n"))) << input;
  }
  EXPECT_TRUE(access_acl(dir / "plain/acl.txt") == acl) << "INPUT's ACL kept";
  EXPECT_EQ(tool::file_mode(dir / "plain/acl.txt"), 0660u);
  EXPECT_TRUE(access_acl(dir / "inheriting/secret.txt").empty()) << "no inherited ACL";
  EXPECT_EQ(tool::file_mode(dir / "inheriting/secret.txt"), 0640u);
}

TEST(OverwriteForm, AnAclThatCannotGoWithInputsOwnerRefusesTheReplacement) {
  SKIP_ON_WINDOWS_BUILD("POSIX ACLs and owners");
  REQUIRE_CAPABILITY(geteuid() == 0, "the super-user's rights, to run as another user");
  REQUIRE_CAPABILITY(std::system("setfacl --version >/dev/null 2>&1") == 0, "setfacl");
  // nobody may write root's file, whose ACL keeps user 2000 out. The new file
  // would be nobody's, which an ACL of root's file cannot describe, and the
  // mode alone (its group bits are the ACL's mask) would let user 2000 read
  // it: INPUT is not replaced, and the result is kept, nobody's alone.
  TempDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  write_file(dir / "f.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(chmod((dir / "f.txt").c_str(), 0666), 0);
  ASSERT_EQ(std::system(("setfacl -m u:2000:---,u:65534:rw " + dir / "f.txt").c_str()), 0);
  const std::string acl = access_acl(dir / "f.txt");
  tool::Options options{dir.path()};
  options.as_nobody = true;
  const tool::Result r = tool::run({"f.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(read_file(dir / "f.txt"), to_sjis("ｱ\n"));
  EXPECT_TRUE(access_acl(dir / "f.txt") == acl);
  const std::vector<std::string> kept = tool::temp_files(dir.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_TRUE(r.out.size() > expected::not_replaced(kept[0]).size() &&
              r.out.substr(r.out.size() - expected::not_replaced(kept[0]).size()) ==
                  expected::not_replaced(kept[0]));
  struct stat st;
  ASSERT_EQ(stat((dir / kept[0]).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_uid, NOBODY);
  EXPECT_TRUE(access_acl(dir / kept[0]).empty());
  EXPECT_EQ(read_file(dir / kept[0]), to_sjis("ア\r\n"));
}

TEST(OverwriteForm, KeepsAnAccessControlListOfSixHundredEntries) {
  SKIP_ON_WINDOWS_BUILD("POSIX ACLs");
  REQUIRE_CAPABILITY(std::system("setfacl --version >/dev/null 2>&1") == 0, "setfacl");
  // ext4 keeps an ACL in one block and takes some 500 entries at most; tmpfs
  // takes many more, as XFS and btrfs do. Each entry keeps a user out.
  TempDir dir;
  const std::string mount_point = dir / "tmpfs";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  REQUIRE_CAPABILITY(mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=1m") == 0,
                     "a tmpfs to mount (" << std::strerror(errno) << ")");
  std::string entries;
  for (int k = 0; k < 600; ++k) entries += "u:" + std::to_string(2000 + k) + ":---\n";
  write_file(dir / "entries", entries);
  const std::string input = mount_point + "/in.txt";
  write_file(input, to_sjis("ｱ\n"));
  ASSERT_EQ(chmod(input.c_str(), 0644), 0);
  const int set = std::system(("setfacl -M " + dir / "entries" + " " + input).c_str());
  const std::string acl = access_acl(input);
  const tool::Result r = tool::run({"in.txt"}, {mount_point});
  const std::string now_acl = access_acl(input);
  const std::string now_text = read_file(input);
  const unsigned now_mode = tool::file_mode(input);
  const std::vector<std::string> names = tool::list_dir(mount_point);
  umount(mount_point.c_str());
  ASSERT_EQ(set, 0);
  ASSERT_GT(acl.size(), 4096u) << "an ACL larger than 4096 bytes";
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(now_text, to_sjis("ア\r\n"));
  EXPECT_TRUE(now_acl == acl) << "ACL of " << now_acl.size() << " bytes, was " << acl.size();
  EXPECT_EQ(now_mode, 0644u);
  EXPECT_EQ(names, only({"in.txt"}));
}

TEST(OverwriteForm, InputTightenedDuringTheRunIsNotReplacedAndTheResultIsTheRunnersAlone) {
  SKIP_ON_WINDOWS_BUILD("POSIX modes, owners and ACLs");
  // While the run converts, INPUT is made more private: the replacement is
  // refused (INPUT changed), and the kept result must not grant what INPUT
  // granted when it was opened.
  struct Change {
    const char* what;
    const char* command;  ///< run on INPUT's path
    bool root_only;
  };
  const Change changes[] = {
      {"chmod 600", "chmod 600", false},
      {"given to nobody", "chown 65534:65534", true},
      {"an ACL entry that keeps nobody out", "setfacl -m u:65534:---", false},
  };
  const std::string lines = many_short_lines();
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    if (change.root_only && geteuid() != 0) continue;
    TempDir dir;
    write_file(dir / "in.txt", lines);
    ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0644), 0);
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread({"in.txt"}, {dir.path()}, pipe_fd);
    // Nobody reads the marks: the run waits on the pipe, mid-way.
    ASSERT_EQ(wait_for_temp_file(dir.path()).size(), 1u);
    ASSERT_EQ(std::system((std::string(change.command) + " " + dir / "in.txt").c_str()), 0);
    struct stat changed;
    ASSERT_EQ(stat((dir / "in.txt").c_str(), &changed), 0);
    const std::string changed_acl = access_acl(dir / "in.txt");
    const tool::Result r = tool::finish_unread(pid, pipe_fd);
    EXPECT_EQ(r.exit_code, 1);
    const std::vector<std::string> kept = tool::temp_files(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_TRUE(r.out.size() > expected::not_replaced(kept[0]).size() &&
                r.out.substr(r.out.size() - expected::not_replaced(kept[0]).size()) ==
                    expected::not_replaced(kept[0]));
    EXPECT_TRUE(read_file(dir / kept[0]) == converted(lines));
    struct stat st;
    ASSERT_EQ(stat((dir / kept[0]).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_gid, getegid());
    EXPECT_TRUE(access_acl(dir / kept[0]).empty()) << "the kept result has an ACL";
    // INPUT as the change left it.
    struct stat now;
    ASSERT_EQ(stat((dir / "in.txt").c_str(), &now), 0);
    EXPECT_TRUE(read_file(dir / "in.txt") == lines);
    EXPECT_EQ(now.st_mode, changed.st_mode);
    EXPECT_EQ(now.st_uid, changed.st_uid);
    EXPECT_TRUE(access_acl(dir / "in.txt") == changed_acl);
  }
}

}  // namespace
