#include "textio/span_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace mojiyose {
namespace {

/// Writes 40 blocks from two caller buffers, as the read loop uses them: each
/// is filled anew once the second send after it was added has returned, some
/// of those sends with nothing to write. Spans referred to (one in `spread` of them), copied and
/// made in place come mixed, and the own buffer fills up in the middle of a block. The output goes
/// to a pipe read slowly, so that writes stay under way while the caller goes on.
void expect_order_kept(unsigned spread) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  std::string got;
  std::thread reader([&] {
    char chunk[65536];
    ssize_t n;
    while ((n = read(pipe_ends[0], chunk, sizeof chunk)) > 0) {
      got.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    close(pipe_ends[0]);
  });
  std::mt19937 rng(7);
  std::string want;
  {
    SpanWriter out{platform::File(pipe_ends[1])};
    std::string blocks[2] = {std::string(300000, '\0'), std::string(300000, '\0')};
    int next = 0;
    for (int k = 0; k < 40; ++k) {
      std::string& block = blocks[next];
      for (char& c : block) c = static_cast<char>('a' + rng() % 26);
      const auto* bytes = reinterpret_cast<const uint8_t*>(block.data());
      std::size_t at = 0;
      while (at < block.size()) {
        const std::size_t n = std::min<std::size_t>(block.size() - at, 1 + rng() % 5000);
        const unsigned pick = rng() % spread;  // 0: copied, 1: made in place, else referred to
        switch (pick < 2 ? pick + 1 : 0) {
          case 0:
            out.reference(bytes + at, n);
            break;
          case 1:
            out.copy(bytes + at, n);
            break;
          default:
            std::memcpy(out.room(n), bytes + at, n);
            out.commit(n);
            break;
        }
        want.append(block, at, n);
        at += n;
      }
      EXPECT_TRUE(out.send());
      // A send with nothing to write (a block of CRs alone) is a send too:
      // once it returns, the block before it may be read over.
      if (rng() % 3 == 0) {
        EXPECT_TRUE(out.send());
      } else {
        next ^= 1;
      }
    }
    EXPECT_TRUE(out.flush());
    EXPECT_TRUE(out.file().close());
  }
  reader.join();
  ASSERT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

TEST(SpanWriter, KeepsOrderWhileTheCallersBuffersAreReused) {
  expect_order_kept(10);  // mostly the caller's text, written on the writing thread
  expect_order_kept(3);   // mostly bytes made in the writer's own buffer
}

TEST(SpanWriter, AFailedWriteIsReportedAndNothingMoreIsWritten) {
  const int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full here";
  SpanWriter out{platform::File(fd)};
  const std::string text(100000, 'x');
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  out.reference(bytes, text.size());
  out.send();  // may not know yet: the write runs on
  out.copy(bytes, 1000);
  EXPECT_FALSE(out.flush());
  out.copy(bytes, 1000);
  EXPECT_FALSE(out.send());
  EXPECT_FALSE(out.flush());
}

TEST(SpanWriter, AMemorySinkGetsTheBytesInOrderAtEachSend) {
  std::string memory;
  SpanWriter out(memory);
  const std::string long_span(3000, 'L');  // referred to: at least MIN_REFERENCE bytes
  const auto* bytes = reinterpret_cast<const uint8_t*>(long_span.data());
  out.copy(reinterpret_cast<const uint8_t*>("ab"), 2);
  out.reference(bytes, long_span.size());
  std::memcpy(out.room(3), "cde", 3);
  out.commit(3);
  EXPECT_EQ(memory, "");  // nothing is written before a send
  EXPECT_TRUE(out.send());
  EXPECT_EQ(memory, "ab" + long_span + "cde");
  out.copy(reinterpret_cast<const uint8_t*>("f"), 1);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(memory, "ab" + long_span + "cdef");
}

TEST(SpanWriter, ReleaseFileHandsTheFileOverAfterTheWritesAndThenWritesNothing) {
  char path[] = "/tmp/span_writer_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const std::string text(100000, 'x');
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  SpanWriter out{platform::File(fd)};
  out.reference(bytes, text.size());
  ASSERT_TRUE(out.send());  // the write may still be under way
  platform::File file = out.release_file();
  EXPECT_TRUE(file.is_open());
  EXPECT_FALSE(out.file().is_open());
  out.copy(bytes, 10);
  EXPECT_FALSE(out.flush());
  platform::FileInfo info;
  ASSERT_TRUE(file.info(info));
  EXPECT_TRUE(file.close());
  std::ifstream in(path, std::ios::binary);
  const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(path);
  EXPECT_TRUE(got == text);
}

}  // namespace
}  // namespace mojiyose
