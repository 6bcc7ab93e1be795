#include "textio/span_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

namespace mojiyose {
namespace {

/// Writes 40 blocks from two caller buffers in turn, as the read loop uses
/// them: each is filled anew once the send after the one that referred to it
/// has returned. Spans referred to (one in `spread` of them), copied and made
/// in place come mixed, and the own buffer fills up in the middle of a block.
/// The output goes to a pipe read slowly, so that writes stay under way while
/// the caller goes on.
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
    for (int k = 0; k < 40; ++k) {
      std::string& block = blocks[k % 2];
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

}  // namespace
}  // namespace mojiyose
