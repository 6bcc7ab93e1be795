// The command when things go wrong: every failure is reported, ends with status
// 1, and never costs the user a byte of INPUT.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "e2e_support.h"

namespace {

using namespace e2e;

std::string input_failure(const std::string& input) {
  return expected::banner() + expected::sjis_console("入力ファイル・・・") + input + "\r\n";
}

TEST(SameFile, IsRefusedAndNothingIsCut) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  write_file(dir / "a.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (dir / "soft.txt").c_str()), 0);
  const std::string message = expected::sjis_console("入力ファイルと出力ファイルが同じです\n");
  for (const char* output : {"a.txt", "./a.txt", "sub/../a.txt", "hard.txt", "soft.txt"}) {
    const tool::Result r = tool::run({"a.txt", output}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << output;
    EXPECT_EQ(to_hex(r.out), to_hex(input_failure("a.txt") + message)) << output;
    EXPECT_EQ(read_file(dir / "a.txt"), to_sjis("ｱ\n")) << output;
  }
  // In the overwrite form the output is the temporary file itself.
  write_file(dir / "mojiyose.tmp", to_sjis("ｲ\n"));
  for (const char* input : {"mojiyose.tmp", "./mojiyose.tmp"}) {
    const tool::Result r = tool::run({input}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << input;
    EXPECT_EQ(to_hex(r.out), to_hex(input_failure(input) + message)) << input;
    EXPECT_EQ(read_file(dir / "mojiyose.tmp"), to_sjis("ｲ\n"));
  }
}

TEST(OutputNotOpened, ReadOnlyDirectoryOrMissingDirectory) {
  TempDir dir;
  write_file(dir / "in.txt", "x\n");
  write_file(dir / "ro.txt", "keep");
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string message = expected::sjis_console("出力ファイルがオープンできません\n");
  for (const char* output : {"ro.txt", "sub", "nodir/out.txt"}) {
    const tool::Result r = tool::run({"in.txt", output}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << output;
    EXPECT_EQ(to_hex(r.out), to_hex(input_failure("in.txt") + message)) << output;
  }
  // Read-only holds for the super-user as well.
  EXPECT_EQ(read_file(dir / "ro.txt"), "keep");
  EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt", "ro.txt", "sub"}));
}

TEST(ReadOnlyInput, IsNotReplacedAndTheResultIsKept) {
  TempDir dir;
  write_file(dir / "ro.txt", to_sjis("ｱｲ\n"));
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  const tool::Result r = tool::run({"ro.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      to_hex(r.out),
      to_hex(expected::opened("ro.txt", "ro.txt") + expected::marks(1) +
             expected::sjis_console(
                 "\n入力ファイルを置き換えられません。変換結果は mojiyose.tmp にあります\n")));
  EXPECT_EQ(read_file(dir / "ro.txt"), to_sjis("ｱｲ\n"));
  EXPECT_EQ(tool::file_mode(dir / "ro.txt"), 0444u);
  EXPECT_EQ(read_file(dir / "mojiyose.tmp"), to_sjis("アイ\r\n"));
}

TEST(ReadOnlyInput, TheKeptResultIsTheOwnersAlone) {
  TempDir dir;
  write_file(dir / "ro.txt", to_sjis("ｱｲ\n"));
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  EXPECT_EQ(tool::run({"ro.txt"}, {dir.path()}).exit_code, 1);
  EXPECT_EQ(tool::file_mode(dir / "mojiyose.tmp"), 0600u);
}

TEST(ReadFailure, IsReportedAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string message = expected::sjis_console("\n入力ファイルが読み込めません\n");
  // Reading a process's own memory from offset 0 fails with an I/O error.
  const tool::Result two = tool::run({"/proc/self/mem", "out.txt"}, {dir.path()});
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_EQ(to_hex(two.out), to_hex(expected::opened("/proc/self/mem", "out.txt") + message));
  const tool::Result one = tool::run({"/proc/self/mem"}, {dir.path()});
  EXPECT_EQ(one.exit_code, 1);
  EXPECT_EQ(to_hex(one.out),
            to_hex(expected::opened("/proc/self/mem", "/proc/self/mem") + message));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"out.txt"}));
}

TEST(WriteFailure, FullDeviceIsReported) {
  TempDir dir;
  write_file(dir / "in.txt", std::string(200000, 'x'));
  const tool::Result r = tool::run({"in.txt", "/dev/full"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  const std::string out = r.out;
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  ASSERT_GE(out.size(), message.size());
  EXPECT_EQ(out.substr(0, expected::opened("in.txt", "/dev/full").size()),
            expected::opened("in.txt", "/dev/full"));
  EXPECT_EQ(to_hex(out.substr(out.size() - message.size())), to_hex(message));
  EXPECT_EQ(out.find(expected::finished()), std::string::npos);
}

TEST(WriteFailure, AFifoWhoseReaderLeavesIsReported) {
  // OUTPUT is a FIFO whose reader takes a few bytes and goes: the write that
  // follows fails, and that is reported like any other write error.
  TempDir dir;
  write_file(dir / "in.txt", std::string(3000000, 'x') + "\n");
  ASSERT_EQ(mkfifo((dir / "out").c_str(), 0600), 0);
  std::thread reader([&] {
    const int fd = open((dir / "out").c_str(), O_RDONLY);
    char some[16];
    if (fd >= 0) {
      (void)!read(fd, some, sizeof some);
      close(fd);
    }
  });
  const tool::Result r = tool::run({"in.txt", "out"}, {dir.path()});
  reader.join();
  EXPECT_EQ(r.exit_code, 1);
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  ASSERT_GE(r.out.size(), message.size());
  EXPECT_EQ(to_hex(r.out.substr(r.out.size() - message.size())), to_hex(message));
}

TEST(WriteFailure, FileSizeLimitIsReportedAndInputIsUntouched) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "ﾃﾞｰﾀ " + std::to_string(i) + "\n";
  const std::string input = to_sjis(text);
  write_file(dir / "big.txt", input);
  tool::Options limited{dir.path()};
  limited.file_size_limit = 100000;
  const tool::Result r = tool::run({"big.txt"}, limited);
  EXPECT_EQ(r.signal, 0) << "ended by a signal";
  EXPECT_EQ(r.exit_code, 1);
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  ASSERT_GE(r.out.size(), message.size());
  EXPECT_EQ(to_hex(r.out.substr(r.out.size() - message.size())), to_hex(message));
  EXPECT_EQ(read_file(dir / "big.txt"), input);
  EXPECT_EQ(tool::list_dir(dir.path()), only({"big.txt"}));
}

TEST(ClosedStreams, MessagesNeverReachTheOutputFile) {
  // With standard input and output closed, the files opened would take their
  // numbers: the messages must not land in OUTPUT.
  TempDir dir;
  write_file(dir / "in.txt", to_sjis("ｱ\r\n"));
  tool::Options closed{dir.path()};
  closed.closed_streams = true;
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"in.txt", "out.txt"}, {"in.txt"}}) {
    const tool::Result r = tool::run(args, closed);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(read_file(dir / args.back()), to_sjis("ア\r\n")) << args.size();
  }
}

TEST(TemporaryFile, PlantedLinksAreNeverWrittenThrough) {
  TempDir dir;
  TempDir elsewhere;
  write_file(elsewhere / "victim", "precious");
  write_file(dir / "in.txt", to_sjis("ｱ\n"));
  for (bool hard : {false, true}) {
    const std::string tmp = dir / "mojiyose.tmp";
    if (hard) {
      ASSERT_EQ(link((elsewhere / "victim").c_str(), tmp.c_str()), 0);
    } else {
      ASSERT_EQ(symlink((elsewhere / "victim").c_str(), tmp.c_str()), 0);
    }
    const tool::Result r = tool::run({"in.txt"}, {dir.path()});
    EXPECT_EQ(r.exit_code, 0) << hard;
    EXPECT_EQ(read_file(elsewhere / "victim"), "precious") << hard;
    EXPECT_EQ(read_file(dir / "in.txt"), to_sjis("ア\r\n"));
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"}));
    write_file(dir / "in.txt", to_sjis("ｱ\n"));
  }
}

TEST(TemporaryFile, HasModeOwnerOnlyWhileTheRunGoesOn) {
  TempDir dir;
  write_file(dir / "in.txt", std::string(400000, 'a') + "\n");
  ASSERT_EQ(chmod((dir / "in.txt").c_str(), 0644), 0);
  int pipe_fd = -1;
  // 400000 short lines: the marks fill the unread pipe and the run waits mid-way.
  std::string lines;
  for (int i = 0; i < 400000; ++i) lines += "a\n";
  write_file(dir / "in.txt", lines);
  const pid_t pid = tool::start_unread({"in.txt"}, {dir.path()}, pipe_fd);
  for (int i = 0; i < 500 && !tool::exists(dir / "mojiyose.tmp"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(tool::file_mode(dir / "mojiyose.tmp"), 0600u);
  kill(pid, SIGTERM);
  close(pipe_fd);
  tool::wait_for(pid);
}

TEST(Interruption, SigtermAndCtrlCLeaveInputUntouchedAndNoTemporaryFile) {
  std::string lines;
  for (int i = 0; i < 400000; ++i) lines += to_sjis("ｱ\n");
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    write_file(dir / "in.txt", lines);
    int pipe_fd = -1;
    const pid_t pid = tool::start_unread({"in.txt"}, {dir.path()}, pipe_fd);
    bool started = false;
    for (int i = 0; i < 500 && !(started = tool::exists(dir / "mojiyose.tmp")); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(started);
    // Nobody reads the marks, so the run cannot have finished: it waits on the pipe.
    ASSERT_EQ(kill(pid, sig), 0);
    const tool::Result r = tool::wait_for(pid);
    close(pipe_fd);
    EXPECT_EQ(r.signal, sig);
    EXPECT_EQ(read_file(dir / "in.txt"), lines) << sig;
    EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt"})) << sig;
  }
}

/// INPUT in /dev/shm, the current directory in /tmp: two file systems, usually.
class OtherFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    struct stat a, b;
    ASSERT_EQ(stat(work.path().c_str(), &a), 0);
    ASSERT_EQ(stat(other.path().c_str(), &b), 0);
    REQUIRE_CAPABILITY(a.st_dev != b.st_dev, "/tmp and /dev/shm on two file systems");
  }
  TempDir work{"/tmp"};
  TempDir other{"/dev/shm"};
};

TEST_F(OtherFileSystem, InputIsReplacedAtomicallyWithNothingLeft) {
  write_file(other / "memo.txt", to_sjis("ﾍﾟｰｼﾞ１\r\n"));
  const tool::Result r = tool::run({other / "memo.txt"}, {work.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, expected::success(other / "memo.txt", other / "memo.txt", 1));
  EXPECT_EQ(read_file(other / "memo.txt"), to_sjis("ペｰジ1\r\n"));
  EXPECT_TRUE(tool::list_dir(work.path()).empty());
  EXPECT_EQ(tool::list_dir(other.path()), only({"memo.txt"}));
}

TEST_F(OtherFileSystem, TheReplacedInputKeepsItsPermissionBits) {
  write_file(other / "memo.txt", to_sjis("ｱ\r\n"));
  ASSERT_EQ(chmod((other / "memo.txt").c_str(), 0640), 0);
  EXPECT_EQ(tool::run({other / "memo.txt"}, {work.path()}).exit_code, 0);
  EXPECT_EQ(tool::file_mode(other / "memo.txt"), 0640u);
}

TEST(Replacement, UnwritableDirectoryKeepsTheResultInTheTemporaryFile) {
  // INPUT is writable but its directory is not, so the rename is refused.
  TempDir work;
  TempDir locked;
  write_file(locked / "a.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(chmod((locked / "a.txt").c_str(), 0666), 0);
  ASSERT_EQ(chmod(work.path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(locked.path().c_str(), 0555), 0);
  tool::Options options{work.path()};
  options.as_nobody = true;
  REQUIRE_CAPABILITY(geteuid() == 0 || access(locked.path().c_str(), W_OK) != 0,
                     "the super-user's rights, or a user kept out of a read-only directory");
  const tool::Result r = tool::run({locked / "a.txt"}, options);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(
      to_hex(r.out),
      to_hex(expected::opened(locked / "a.txt", locked / "a.txt") + expected::marks(1) +
             expected::sjis_console(
                 "\n入力ファイルを置き換えられません。変換結果は mojiyose.tmp にあります\n")));
  EXPECT_EQ(read_file(locked / "a.txt"), to_sjis("ｱ\n"));
  EXPECT_EQ(read_file(work / "mojiyose.tmp"), to_sjis("ア\r\n"));
  EXPECT_EQ(tool::file_mode(work / "mojiyose.tmp"), 0600u);
}

}  // namespace
