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

// Builds the console text of a run that stops before anything is printed about OUTPUT. Callers
// append their own error message and compare the whole console, so an extra or missing line fails
// as well. The name goes in as given, without conversion to Shift_JIS, which suits the ASCII names
// used here.
std::string input_failure(const std::string& input) {
  return expected::banner() + expected::sjis_console("入力ファイル・・・") + input + "\r\n";
}

// The five spellings reach one file in different ways: the same string, two paths that differ only
// as text, a second name for the same inode, and a symbolic link. Comparing the names alone would
// catch just the first.
TEST(SameFile, IsRefusedAndNothingIsCut) {
  TempDir dir;
  // Must exist for "sub/../a.txt" to resolve.
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  write_file(dir / "a.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(link((dir / "a.txt").c_str(), (dir / "hard.txt").c_str()), 0);
  ASSERT_EQ(symlink("a.txt", (dir / "soft.txt").c_str()), 0);
  const std::string message = expected::sjis_console("入力ファイルと出力ファイルが同じです\n");
  for (const char* output : {"a.txt", "./a.txt", "sub/../a.txt", "hard.txt", "soft.txt"}) {
    const tool::Result r = tool::run({"a.txt", output}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << output;
    EXPECT_TRUE(same_bytes(r.out, input_failure("a.txt") + message)) << output;
    // Checked after each run, since the next one starts from the same file. The half-width letter
    // shows that INPUT was neither cut nor converted.
    EXPECT_TRUE(same_bytes(read_file(dir / "a.txt"), to_sjis("ｱ\n"))) << output;
  }
}

TEST(OutputNotOpened, ReadOnlyDirectoryOrMissingDirectory) {
  TempDir dir;
  write_file(dir / "in.txt", "x\n");
  write_file(dir / "ro.txt", "keep");
  // These mode bits alone do not stop the super-user from opening the file for writing, yet the
  // refusal is expected there too.
  ASSERT_EQ(chmod((dir / "ro.txt").c_str(), 0444), 0);
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  const std::string message = expected::sjis_console("出力ファイルがオープンできません\n");
  // Three causes share one message: a read-only file, a directory given as OUTPUT, and a parent
  // directory that does not exist.
  for (const char* output : {"ro.txt", "sub", "nodir/out.txt"}) {
    const tool::Result r = tool::run({"in.txt", output}, {dir.path()});
    EXPECT_EQ(r.exit_code, 1) << output;
    EXPECT_TRUE(same_bytes(r.out, input_failure("in.txt") + message)) << output;
  }
  // Read-only holds for the super-user as well.
  EXPECT_TRUE(same_bytes(read_file(dir / "ro.txt"), "keep"));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"in.txt", "ro.txt", "sub"}));
}

TEST(ReadFailure, IsReportedAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string message = expected::sjis_console("\n入力ファイルが読み込めません\n");
  // Reading a process's own memory from offset 0 fails with an I/O error,
  // before anything was converted: OUTPUT is not even created.
  const tool::Result two = tool::run({"/proc/self/mem", "out.txt"}, {dir.path()});
  EXPECT_EQ(two.exit_code, 1);
  EXPECT_TRUE(same_bytes(two.out, input_failure("/proc/self/mem") + message));
  // In the overwrite form no temporary file can lie beside it: nothing is read.
  const tool::Result one = tool::run({"/proc/self/mem"}, {dir.path()});
  EXPECT_EQ(one.exit_code, 1);
  EXPECT_TRUE(
      same_bytes(one.out, input_failure("/proc/self/mem") +
                              expected::sjis_console("出力ファイルがオープンできません\n")));
  EXPECT_TRUE(tool::list_dir(dir.path()).empty());
}

TEST(WriteFailure, FullDeviceIsReported) {
  TempDir dir;
  write_file(dir / "in.txt", std::string(200000, 'x'));
  const tool::Result r = tool::run({"in.txt", "/dev/full"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 1);
  const std::string out = r.out;
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  // Guards the subtraction below: with a shorter console the unsigned difference would wrap and
  // substr would throw.
  ASSERT_GE(out.size(), message.size());
  // The start and the end are checked separately, leaving open what is printed between them.
  EXPECT_EQ(out.substr(0, expected::opened("in.txt", "/dev/full").size()),
            expected::opened("in.txt", "/dev/full"));
  EXPECT_TRUE(same_bytes(out.substr(out.size() - message.size()), message));
  EXPECT_EQ(out.find(expected::finished()), std::string::npos);
}

TEST(WriteFailure, AFifoWhoseReaderLeavesIsReported) {
  SKIP_ON_WINDOWS_BUILD("a FIFO");
  // OUTPUT is a FIFO whose reader takes a few bytes and goes: the write that
  // follows fails, and that is reported like any other write error.
  TempDir dir;
  // Far more than a FIFO holds, so the command is still writing when the reader leaves. A small
  // file could fit in the buffer whole and no write would fail.
  write_file(dir / "in.txt", std::string(3000000, 'x') + "\n");
  ASSERT_EQ(mkfifo((dir / "out").c_str(), 0600), 0);
  // Needs its own thread: opening a FIFO for reading normally blocks until a writer opens it, and
  // the writer's open waits for the reader in the same way.
  std::thread reader([&] {
    const int fd = open((dir / "out").c_str(), O_RDONLY);
    char some[16];
    if (fd >= 0) {
      (void)!read(fd, some, sizeof some);
      // With the only read end gone, a further write raises SIGPIPE, which kills by default. Exit
      // status 1 therefore also shows that the signal did not end the run.
      close(fd);
    }
  });
  const tool::Result r = tool::run({"in.txt", "out"}, {dir.path()});
  // Joined before the ASSERT below, which may return early: destroying a joinable thread
  // terminates the whole test program.
  reader.join();
  EXPECT_EQ(r.exit_code, 1);
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  ASSERT_GE(r.out.size(), message.size());
  EXPECT_TRUE(same_bytes(r.out.substr(r.out.size() - message.size()), message));
}

TEST(WriteFailure, FileSizeLimitIsReportedAndInputIsUntouched) {
  SKIP_ON_WINDOWS_BUILD("a file-size limit");
  TempDir dir;
  std::string text;
  // Comes to 208,890 bytes in Shift_JIS: 6 per line besides the digits, and 88,890 digits. That is
  // over twice the limit set below, so the output cannot fit.
  for (int i = 0; i < 20000; ++i) text += "ﾃﾞｰﾀ " + std::to_string(i) + "\n";
  const std::string input = to_sjis(text);
  write_file(dir / "big.txt", input);
  tool::Options limited{dir.path()};
  limited.file_size_limit = 100000;
  const tool::Result r = tool::run({"big.txt"}, limited);
  // Passing a file-size limit raises SIGXFSZ, whose default action kills the process, so a
  // reported failure requires that the signal does not end the run.
  EXPECT_EQ(r.signal, 0) << "ended by a signal";
  EXPECT_EQ(r.exit_code, 1);
  const std::string message = expected::sjis_console("\n出力ファイルに書き込めません\n");
  ASSERT_GE(r.out.size(), message.size());
  EXPECT_TRUE(same_bytes(r.out.substr(r.out.size() - message.size()), message));
  EXPECT_TRUE(same_bytes(read_file(dir / "big.txt"), input));
  EXPECT_EQ(tool::list_dir(dir.path()), only({"big.txt"}));
}

TEST(ClosedStreams, MessagesNeverReachTheOutputFile) {
  // With standard input and output closed, the files opened would take their
  // numbers: the messages must not land in OUTPUT.
  TempDir dir;
  write_file(dir / "in.txt", to_sjis("ｱ\r\n"));
  tool::Options closed{dir.path()};
  closed.closed_streams = true;
  // Covers the two-name form, then the overwrite form. The last argument names the file written in
  // both, hence args.back() below.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"in.txt", "out.txt"}, {"in.txt"}}) {
    const tool::Result r = tool::run(args, closed);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(read_file(dir / args.back()), to_sjis("ア\r\n"))) << args.size();
  }
}

TEST(TemporaryFile, LinksPlantedUnderTheOldFixedNameAreLeftAlone) {
  SKIP_ON_WINDOWS_BUILD("symbolic and hard links");
  // The temporary file once had one fixed name in the working directory; links
  // planted under it, there and beside INPUT, are neither followed nor removed.
  TempDir dir;
  TempDir elsewhere;
  ASSERT_EQ(mkdir((dir / "data").c_str(), 0755), 0);
  write_file(elsewhere / "victim", "precious");
  write_file(dir / "data/in.txt", to_sjis("ｱ\n"));
  ASSERT_EQ(symlink((elsewhere / "victim").c_str(), (dir / "mojiyose.tmp").c_str()), 0);
  // Both links lead to the one victim file, so a write through either would show in its content. A
  // hard link cannot cross file systems, so both directories must lie on the same one.
  ASSERT_EQ(link((elsewhere / "victim").c_str(), (dir / "data/mojiyose.tmp").c_str()), 0);
  const tool::Result r = tool::run({"data/in.txt"}, {dir.path()});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(read_file(elsewhere / "victim"), "precious"));
  EXPECT_TRUE(same_bytes(read_file(dir / "data/in.txt"), to_sjis("ア\r\n")));
  // The listings show that the planted links are still there and that no other temporary file was
  // left.
  EXPECT_EQ(tool::list_dir(dir.path()), only({"data", "mojiyose.tmp"}));
  EXPECT_EQ(tool::list_dir(dir / "data"), only({"in.txt", "mojiyose.tmp"}));
}

/// INPUT in /dev/shm, the current directory in /tmp: two file systems, usually.
class OtherFileSystem : public ::testing::Test {
 protected:
  // A rename cannot cross file systems, so the tests mean something only if the device numbers
  // differ.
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
  EXPECT_TRUE(same_bytes(r.out, expected::success(other / "memo.txt", other / "memo.txt", 1)));
  EXPECT_TRUE(same_bytes(read_file(other / "memo.txt"), to_sjis("ペｰジ1\r\n")));
  EXPECT_TRUE(tool::list_dir(work.path()).empty());
  EXPECT_EQ(tool::list_dir(other.path()), only({"memo.txt"}));
}

TEST_F(OtherFileSystem, TheReplacedInputKeepsItsPermissionBits) {
  SKIP_ON_WINDOWS_BUILD("POSIX permission bits");
  write_file(other / "memo.txt", to_sjis("ｱ\r\n"));
  // Differs from both 0644 and 0600, the usual modes of newly made files, so a replacement that
  // kept its own default mode would be noticed.
  ASSERT_EQ(chmod((other / "memo.txt").c_str(), 0640), 0);
  EXPECT_EQ(tool::run({other / "memo.txt"}, {work.path()}).exit_code, 0);
  EXPECT_EQ(tool::file_mode(other / "memo.txt"), 0640u);
}

}  // namespace
