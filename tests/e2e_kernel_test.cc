// MOJIYOSE_KERNEL, end to end: a kernel named is used, with the same bytes; a
// name that is unknown, or a kernel this processor lacks, is reported on the
// console and the run goes on with the best kernel; so does the check.

#include <gtest/gtest.h>

#include "e2e_support.h"

namespace {

using namespace e2e;

const std::string NOT_USED = "MOJIYOSE_KERNEL は使えません。既定の方法で変換します\n";

std::string text() {
  return to_sjis("ﾃﾞｰﾀ番号：１２３４５\r\nｶﾞｲﾄﾞ　￥１００\r\n");
}

/// Runs `args` in `dir` with the environment variable `value` ("NAME=value").
tool::Result run_with(const TempDir& dir, const char* value, const std::vector<std::string>& args) {
  tool::Options options{dir.path()};
  options.env = {value};
  return tool::run(args, options);
}

TEST(KernelVariable, AKernelNamedConvertsTheSame) {
  for (const char* value : {"MOJIYOSE_KERNEL=scalar", "MOJIYOSE_KERNEL="}) {
    SCOPED_TRACE(value);
    TempDir dir;
    write_file(dir / "in.txt", text());
    const tool::Result r = run_with(dir, value, {"in.txt", "out.txt"});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(same_bytes(r.out, expected::success("in.txt", "out.txt", 2)));
    EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), reference::convert_file(text()).bytes));
  }
}

// Every kernel's name, this processor's or not: the same bytes, and either no
// word of the kernel (one it runs) or the report of a kernel not used (one it
// cannot run, whose code must then never be entered: a processor without
// AVX-512 given MOJIYOSE_KERNEL=avx512 converts with its best kernel).
TEST(KernelVariable, EveryKernelsNameConvertsTheSameOrIsReported) {
  for (const char* value : {"MOJIYOSE_KERNEL=avx512", "MOJIYOSE_KERNEL=avx2",
                            "MOJIYOSE_KERNEL=sse2", "MOJIYOSE_KERNEL=neon"}) {
    SCOPED_TRACE(value);
    TempDir dir;
    write_file(dir / "in.txt", text());
    const tool::Result r = run_with(dir, value, {"in.txt", "out.txt"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string reported =
        expected::input_opened("in.txt") + expected::sjis_console(NOT_USED) +
        expected::sjis_console("出力ファイル・・・") + "out.txt\r\n" +
        expected::sjis_console(" [進行状態]") + expected::marks(2) + expected::finished();
    EXPECT_TRUE(same_bytes(r.out, expected::success("in.txt", "out.txt", 2)) ||
                same_bytes(r.out, reported))
        << r.out;
    EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), reference::convert_file(text()).bytes));
  }
}

TEST(KernelVariable, AnUnknownNameIsReportedAndTheBestKernelConverts) {
  for (const char* value :
       {"MOJIYOSE_KERNEL=no-such-kernel", "MOJIYOSE_KERNEL=AVX2", "MOJIYOSE_KERNEL=scalar "}) {
    SCOPED_TRACE(value);
    TempDir dir;
    write_file(dir / "in.txt", text());
    const tool::Result r = run_with(dir, value, {"in.txt", "out.txt"});
    EXPECT_EQ(r.exit_code, 0);
    const std::string want = expected::input_opened("in.txt") + expected::sjis_console(NOT_USED) +
                             expected::sjis_console("出力ファイル・・・") + "out.txt\r\n" +
                             expected::sjis_console(" [進行状態]") + expected::marks(2) +
                             expected::finished();
    EXPECT_TRUE(same_bytes(r.out, want));
    EXPECT_TRUE(same_bytes(read_file(dir / "out.txt"), reference::convert_file(text()).bytes));
    // It is no failure: --quiet leaves it out.
    const tool::Result q = run_with(dir, value, {"-q", "in.txt", "out2.txt"});
    EXPECT_EQ(q.exit_code, 0);
    EXPECT_EQ(q.out, "");
    EXPECT_TRUE(same_bytes(read_file(dir / "out2.txt"), reference::convert_file(text()).bytes));
    // The check says so too, on its console (standard error), and reports
    // what it reports with the best kernel.
    const tool::Result best = run_with(dir, "MOJIYOSE_KERNEL=", {"--check", "in.txt"});
    const tool::Result c = run_with(dir, value, {"--check", "in.txt"});
    EXPECT_EQ(c.exit_code, 1);
    EXPECT_TRUE(same_bytes(c.err, expected::banner() + expected::sjis_console(NOT_USED)));
    EXPECT_FALSE(best.out.empty());
    EXPECT_TRUE(same_bytes(c.out, best.out));
    const tool::Result cq = run_with(dir, value, {"-q", "--check", "in.txt"});
    EXPECT_EQ(cq.exit_code, 1);
    EXPECT_EQ(cq.err, "");
  }
}

}  // namespace
