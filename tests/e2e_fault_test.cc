// Faults from outside while the command runs: signals at random moments, a
// full file system, an unreadable INPUT, many runs at once. INPUT is never lost
// or left half-written.

#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "e2e_support.h"

namespace {

using namespace e2e;

/// A few megabytes of katakana-heavy text in long lines: long enough a run
/// for a signal to land anywhere in it, few enough lines that the progress
/// marks never fill the pipe of a run whose output nobody reads.
std::string big_text() {
  std::string line;
  for (int i = 0; i < 400; ++i) line += to_sjis("ﾃﾞｰﾀ漢字１２ＡＢ ");
  line += "\r\n";
  std::string text;
  while (text.size() < 24 * 1000 * 1000) text += line;
  return text;
}

void signal_at_random_moments(int sig, int rounds) {
  SKIP_ON_WINDOWS_BUILD("POSIX signals");
  static const std::string old_text = big_text();
  static const std::string new_text = converted(old_text);
  std::mt19937 rng(static_cast<unsigned>(sig) * 7919u);
  // The moments are spread over one and a half times a whole run on this
  // machine: the quickest of three, as the first may be slowed by a cold start.
  long run_us = 0;
  for (int sample = 0; sample < 3; ++sample) {
    TempDir dir;
    write_file(dir / "in.txt", old_text);
    int pipe_fd = -1;
    const auto begin = std::chrono::steady_clock::now();
    const pid_t pid = tool::start_unread({"in.txt"}, {dir.path()}, pipe_fd);
    ASSERT_EQ(tool::wait_for(pid).exit_code, 0);
    close(pipe_fd);
    const long took = static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                            std::chrono::steady_clock::now() - begin)
                                            .count());
    run_us = sample == 0 ? took : std::min(run_us, took);
    ASSERT_TRUE(same_bytes(read_file(dir / "in.txt"), new_text));
  }
  static const uint64_t pieces = reference::convert_file(old_text).pieces;
  const NoCoreFiles no_cores;  // SIGSEGV from outside would leave one
  int saw_old = 0, saw_new = 0;
  // Where no run was caught before its end (the machine was slower while the
  // run was timed than after), more rounds, each at an earlier moment.
  for (int round = 0; round < rounds || (saw_old == 0 && round < 3 * rounds); ++round) {
    if (round >= rounds) run_us = run_us * 2 / 3;
    TempDir work;
    TempDir dir;
    write_file(dir / "in.txt", old_text);
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread({dir / "in.txt"}, {work.path()}, pipe_fd);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % (run_us * 3 / 2 + 1)));
    kill(pid, sig);
    const tool::Result r = tool::finish_unread(pid, pipe_fd);
    const std::string now = read_file(dir / "in.txt");
    ASSERT_TRUE(now == old_text || now == new_text)
        << "signal " << sig << " round " << round << ": INPUT of " << now.size() << " bytes";
    (now == old_text ? saw_old : saw_new)++;
    EXPECT_TRUE(tool::list_dir(work.path()).empty()) << "signal " << sig;
    const std::vector<std::string> temp = tool::temp_files(dir.path());
    if (sig == SIGKILL) {
      // At most the one temporary file of the run, beside INPUT.
      EXPECT_LE(temp.size(), 1u);
      continue;
    }
    // Either the signal ended the run before INPUT was replaced, or the run
    // finished: from the rename on, an interruption is held off.
    EXPECT_TRUE(temp.empty()) << "signal " << sig;
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"})) << "signal " << sig;
    if (now == old_text) {
      EXPECT_EQ(r.signal, sig) << "round " << round;
    } else {
      EXPECT_EQ(r.signal, 0) << "round " << round << ": INPUT replaced, yet ended by the signal";
      EXPECT_EQ(r.exit_code, 0) << "round " << round;
      // The whole console, or, where the signal came after the rename and was
      // held off, what was written of it until then: the console is done with.
      const std::string full = expected::success(dir / "in.txt", dir / "in.txt", pieces);
      EXPECT_TRUE(r.out.size() <= full.size() && full.compare(0, r.out.size(), r.out) == 0)
          << "round " << round << ": console of " << r.out.size() << " bytes, not a prefix of "
          << full.size();
    }
  }
  // The run must have been caught before its end at least once.
  std::printf("signal %d: INPUT old %d times, new %d times\n", sig, saw_old, saw_new);
  EXPECT_GT(saw_old, 0);
}

TEST(Signals, KillNineLeavesTheOldInputOrTheNewOneWhole) {
  signal_at_random_moments(SIGKILL, 12);
}
TEST(Signals, CtrlCLeavesInputWholeAndNoTemporaryFile) {
  signal_at_random_moments(SIGINT, 10);
}
TEST(Signals, SigtermLeavesInputWholeAndNoTemporaryFile) {
  signal_at_random_moments(SIGTERM, 10);
}
// A fault signal sent from outside is an interruption like any other, and
// waits while the rename is decided.
TEST(Signals, SigsegvFromOutsideLeavesInputWholeAndNoTemporaryFile) {
#if defined(__SANITIZE_ADDRESS__)
  // A SIGSEGV that comes while AddressSanitizer's runtime starts, before the
  // command's handler is in place, reaches the runtime's own handler, which
  // can deadlock on the allocator lock the interrupted code holds (seen: a
  // run spinning for minutes). The command's handler replaces it once the
  // command starts; before that, the signal's default action is what a user
  // sees outside a sanitizer build.
  const char* asan = std::getenv("ASAN_OPTIONS");
  const std::string saved = asan != nullptr ? asan : "";
  ASSERT_EQ(setenv("ASAN_OPTIONS", (saved + ":handle_segv=0").c_str(), 1), 0);
  signal_at_random_moments(SIGSEGV, 10);
  setenv("ASAN_OPTIONS", saved.c_str(), 1);
#else
  signal_at_random_moments(SIGSEGV, 10);
#endif
}

TEST(FullFileSystem, WriteFailureIsReportedAndInputIsKept) {
  TempDir dir;
  const std::string mount_point = dir / "small";
  ASSERT_EQ(mkdir(mount_point.c_str(), 0755), 0);
  REQUIRE_CAPABILITY(mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=256k") == 0,
                     "a small tmpfs to mount (" << std::strerror(errno) << ")");
  std::string text;
  while (text.size() < 100 * 1000) text += to_sjis("ｱｲｳｴｵｶｷｸｹｺ\r\n");
  write_file(mount_point + "/in.txt", text);
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  const tool::Result one = tool::run({"in.txt"}, {mount_point});
  const tool::Result two = tool::run({"in.txt", "out.txt"}, {mount_point});
  const std::string left = read_file(mount_point + "/in.txt");
  const std::vector<std::string> names = tool::list_dir(mount_point);
  umount(mount_point.c_str());

  EXPECT_EQ(one.exit_code, 1);
  ASSERT_GE(one.out.size(), message.size());
  EXPECT_TRUE(same_bytes(one.out.substr(one.out.size() - message.size()), message));
  EXPECT_EQ(two.exit_code, 1);
  ASSERT_GE(two.out.size(), message.size());
  EXPECT_TRUE(same_bytes(two.out.substr(two.out.size() - message.size()), message));
  EXPECT_TRUE(same_bytes(left, text));
  EXPECT_EQ(names, only({"in.txt", "out.txt"}));
}

TEST(ShortOfMemory, TheRunFailsBeforeItReadsOrConvertsAndLeavesNoTemporaryFile) {
  REQUIRE_ADDRESS_SPACE_LIMITS();
  // Under an address-space limit (ulimit -v) a thread, a buffer or a part's
  // writer may not be had. Each run ends in one of two ways: too little for
  // the buffers, it fails before it reads, with the message of a failed
  // write (no output can be written), INPUT old; else it converts, in fewer
  // parts or on one thread where that is all there is room for, and
  // replaces INPUT. More room never makes it fail; the least here is too
  // little, the most enough. No temporary file is left either way. (Below
  // some limit the program cannot even be loaded: prlimit's exec fails.)
  std::string text;
  while (text.size() < 4 * 1000 * 1000) text += to_sjis("ﾃﾞｰﾀ漢字１２ＡＢ ﾊﾟｿｺﾝ\r\n");
  const std::string new_text = converted(text);
  const reference::Converted want = reference::convert_file(text);
  // The buffers are had before the temporary file is made: the failure comes
  // before OUTPUT's line.
  const std::string failed =
      expected::input_opened("in.txt") + expected::sjis_console("\n出力ファイルに書き込めません\n");
  const std::string finished = expected::success("in.txt", "in.txt", want.pieces);
  bool converted_before = false;
  bool failed_once = false;
  const int limits[] = {5, 6, 8, 10, 16, 24, 32, 48, 64};
  for (const int mib : limits) {
    SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
    TempDir dir;
    write_file(dir / "in.txt", text);
    tool::Options options{dir.path()};
    options.wrapper = {"prlimit", "--as=" + std::to_string(mib << 20), "--"};
    options.time_limit_seconds = 60;
    const tool::Result r = tool::run({"in.txt"}, options);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
    const std::string now = read_file(dir / "in.txt");
    if (r.exit_code == 127 && r.out.empty() && !failed_once && !converted_before) {
      EXPECT_TRUE(now == text);  // not loaded
      continue;
    }
    if (r.exit_code == 1 && !converted_before) {
      failed_once = true;
      EXPECT_TRUE(same_bytes(r.out, failed));
      EXPECT_TRUE(now == text) << "INPUT of " << now.size() << " bytes";
      continue;
    }
    converted_before = true;
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, finished));
    EXPECT_TRUE(now == new_text) << "INPUT of " << now.size() << " bytes";
  }
  EXPECT_TRUE(failed_once) << "no limit was too little for the buffers: " << limits[0] << " MiB";
  EXPECT_TRUE(converted_before) << "no limit was enough: " << std::size(limits) << " tried";
}

TEST(ShortOfMemory, JustTooLittleRoomFailsBeforeTheRunStartsNotMidRun) {
  REQUIRE_ADDRESS_SPACE_LIMITS();
  // On one processor (no helper thread), the least address-space limit at
  // which the run converts is found to 16 KiB by bisection; every run below
  // it, down to 256 KiB below, must fail before it opens the temporary file,
  // with the console of a run that had no room for its buffers: nothing the
  // run takes later (the progress marks' growth) may fail once it is under way.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
  int first = 0;
  while (!CPU_ISSET(first, &allowed)) ++first;
  const std::string processor = std::to_string(first);
  REQUIRE_CAPABILITY(
      std::system(("taskset -c " + processor + " true >/dev/null 2>&1").c_str()) == 0, "taskset");
  std::string text;
  while (text.size() < 4 * 1000 * 1000) text += to_sjis("ﾃﾞｰﾀ漢字１２ＡＢ ﾊﾟｿｺﾝ\r\n");
  const std::string new_text = converted(text);
  const std::string failed =
      expected::input_opened("in.txt") + expected::sjis_console("\n出力ファイルに書き込めません\n");
  const std::string finished =
      expected::success("in.txt", "in.txt", reference::convert_file(text).pieces);
  constexpr long STEP = 16 << 10;
  // Whether the run converts under `limit` bytes; a failure must be the early one.
  const auto converts = [&](long limit) {
    SCOPED_TRACE(std::to_string(limit >> 10) + " KiB of address space");
    TempDir dir;
    write_file(dir / "in.txt", text);
    tool::Options options{dir.path()};
    options.wrapper = {"prlimit", "--as=" + std::to_string(limit), "--", "taskset", "-c",
                       processor};
    options.time_limit_seconds = 60;
    const tool::Result r = tool::run({"in.txt"}, options);
    EXPECT_EQ(r.signal, 0) << r.err;
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
    const std::string now = read_file(dir / "in.txt");
    if (r.exit_code == 0) {
      EXPECT_TRUE(same_bytes(r.out, finished));
      EXPECT_TRUE(now == new_text) << "INPUT of " << now.size() << " bytes";
      return true;
    }
    EXPECT_TRUE(now == text) << "INPUT of " << now.size() << " bytes";
    // Not loaded at all (prlimit's exec failed), or the early failure.
    if (!(r.exit_code == 127 && r.out.empty())) {
      EXPECT_EQ(r.exit_code, 1);
      EXPECT_TRUE(same_bytes(r.out, failed));
    }
    return false;
  };
  long low = 4L << 20, high = 64L << 20;
  ASSERT_FALSE(converts(low));
  ASSERT_TRUE(converts(high));
  while (high - low > STEP) {
    const long middle = (low + high) / 2 / STEP * STEP;
    (converts(middle) ? high : low) = middle;
  }
  for (long limit = high - STEP; limit >= high - 16 * STEP && limit > 0; limit -= STEP) {
    EXPECT_FALSE(converts(limit));
  }
}

TEST(ShortOfMemory, TheTwoNameFormTouchesNoOutputWithoutRoomForTheBuffers) {
  REQUIRE_ADDRESS_SPACE_LIMITS();
  // The buffers are had before OUTPUT is opened: a run that fails for want of
  // them leaves an existing OUTPUT as it was and makes no new one. With more
  // room the run converts.
  std::string text;
  while (text.size() < 4 * 1000 * 1000) text += to_sjis("ﾃﾞｰﾀ漢字１２ＡＢ ﾊﾟｿｺﾝ\r\n");
  const std::string new_text = converted(text);
  int failed = 0;
  for (const int mib : {6, 8, 16, 24, 32, 48, 64}) {
    SCOPED_TRACE(std::to_string(mib) + " MiB of address space");
    TempDir dir;
    write_file(dir / "in.txt", text);
    write_file(dir / "old.txt", "OLD BYTES\r\n");
    tool::Options options{dir.path()};
    options.wrapper = {"prlimit", "--as=" + std::to_string(mib << 20), "--"};
    for (const char* output : {"old.txt", "new.txt"}) {
      const tool::Result r = tool::run({"in.txt", output}, options);
      EXPECT_EQ(r.signal, 0) << output << ": " << r.err;
      if (r.exit_code == 0) {
        EXPECT_TRUE(read_file(dir / output) == new_text) << output;
      } else {
        ++failed;
        EXPECT_EQ(r.exit_code, 1) << output;
        // The library's words for the shortage, as the diagnostic's reason.
        EXPECT_EQ(r.err, "mojiyose: out of memory\n") << output;
        if (std::string(output) == "old.txt") {
          EXPECT_EQ(read_file(dir / "old.txt"), "OLD BYTES\r\n") << "OUTPUT touched";
        } else {
          EXPECT_FALSE(tool::exists(dir / "new.txt")) << "OUTPUT made";
        }
      }
      EXPECT_TRUE(read_file(dir / "in.txt") == text);
    }
  }
  // The least room here is too little for the buffers.
  EXPECT_GT(failed, 0);
}

TEST(UnreadableInput, CannotBeOpened) {
  SKIP_ON_WINDOWS_BUILD("running as another user");
  TempDir dir;
  write_file(dir / "secret.txt", "x\r\n");
  ASSERT_EQ(chmod((dir / "secret.txt").c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  tool::Options options{dir.path()};
  options.as_nobody = true;  // the super-user reads any file
  const tool::Result r = tool::run({"secret.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_TRUE(same_bytes(
      r.out, expected::banner() + expected::sjis_console("入力ファイルがオープンできません\n")));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"secret.txt"}));
}

TEST(Concurrency, SixteenRunsAtOnceInSeparateDirectories) {
  constexpr int RUNS = 16;
  std::vector<std::unique_ptr<TempDir>> dirs;
  std::vector<std::string> inputs;
  std::mt19937 rng(16);
  const std::string alphabet = to_sjis("ｱｲｳｶﾞﾊﾟ漢字１Ａ（）ab\r\n");
  for (int k = 0; k < RUNS; ++k) {
    dirs.push_back(std::make_unique<TempDir>());
    std::string text;
    while (text.size() < 2 * 1000 * 1000) {
      const std::size_t at = rng() % alphabet.size();
      text += alphabet.substr(at, 1 + rng() % (alphabet.size() - at));
    }
    text += "\r\n";
    inputs.push_back(text);
    write_file(*dirs.back() / "in.txt", text);
  }
  std::vector<std::thread> threads;
  std::vector<tool::Result> results(RUNS);
  for (int k = 0; k < RUNS; ++k) {
    threads.emplace_back([&, k] { results[k] = tool::run({"in.txt"}, {dirs[k]->path()}); });
  }
  for (std::thread& t : threads) t.join();
  for (int k = 0; k < RUNS; ++k) {
    EXPECT_EQ(results[k].exit_code, 0) << k;
    EXPECT_TRUE(read_file(*dirs[k] / "in.txt") == converted(inputs[k])) << k;
    EXPECT_EQ(tool::list_dir(dirs[k]->path()), only({"in.txt"})) << k;
  }
}

}  // namespace
