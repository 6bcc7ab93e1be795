// Converting allocates nothing per line: every buffer is made once, up front.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "convert/text_converter.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<bool> counting{false};
}  // namespace

// The replacement pair below allocates with malloc and frees with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
  if (counting) ++allocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace mojiyose {
namespace {

TEST(TextConverter, AllocatesNothingWhileItConverts) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "\xB6\xDE\xB1 \x82\x60\x88\xB1 line " + std::to_string(i) + "\r\n";
    if (i % 100 == 0) text += std::string(5000, 'x') + "\n";  // long lines and LF-only ends
  }
  char path[] = "/tmp/alloc_test.XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  SpanWriter out{platform::File(fd)};
  TextConverter converter;
  counting = true;
  for (std::size_t at = 0; at < text.size(); at += 65536) {
    const std::size_t n = std::min<std::size_t>(65536, text.size() - at);
    converter.convert(reinterpret_cast<const uint8_t*>(text.data()) + at, n, out);
    converter.take_pieces();
    ASSERT_TRUE(out.flush());
  }
  converter.finish(out);
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
}

}  // namespace
}  // namespace mojiyose
