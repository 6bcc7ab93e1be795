// The finder allocates nothing per call but for its report: a text gone over
// a second time, after a reset, in the same blocks, with its parts on
// threads, allocates nothing at all (the report's storage has grown to its
// largest the first time).

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "counting_new.h"
#include "mojiyose/mojiyose.h"

using counting_new::allocations;
using counting_new::counting;

namespace {

void report_line(void*, const mojiyose_change* c, mojiyose_report* report) {
  mojiyose_report_append(report, "name:", 5);
  mojiyose_report_append(report, c->character, c->character_size);
  mojiyose_report_append(report, "\n", 1);
}

TEST(FinderAllocations, NonePerCallOnceTheReportHasGrown) {
  // Shift_JIS lines, half of them with a katakana, some long.
  std::string text;
  for (int i = 0; i < 60000; ++i) {
    text += i % 2 == 0 ? "\xB6\xDE\xB1 \x82\x60 line\r\n" : "\x88\xB1 plain line\r\n";
    if (i % 500 == 0) text += std::string(3000, 'x') + "\r\n";
  }
  for (const unsigned threads : {0u, 4u}) {
    mojiyose_options o;
    mojiyose_options_init(&o);
    o.threads = threads;
    mojiyose_finder* f = nullptr;
    ASSERT_EQ(mojiyose_finder_create(&o, report_line, nullptr, &f), MOJIYOSE_OK);
    std::size_t sizes[2] = {0, 0};
    long counted[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
      mojiyose_finder_reset(f);
      allocations = 0;
      counting = pass == 1;
      constexpr std::size_t BLOCK = 256 * 1024;
      for (std::size_t at = 0; at < text.size(); at += BLOCK) {
        const std::size_t n = text.size() - at < BLOCK ? text.size() - at : BLOCK;
        const bool last = at + n == text.size();
        ASSERT_EQ(
            mojiyose_finder_find(f, reinterpret_cast<const uint8_t*>(text.data()) + at, n, last),
            MOJIYOSE_OK);
        const mojiyose_span* spans = nullptr;
        std::size_t count = 0;
        ASSERT_EQ(mojiyose_finder_report(f, &spans, &count), MOJIYOSE_OK);
        for (std::size_t k = 0; k < count; ++k) sizes[pass] += spans[k].size;
      }
      counting = false;
      counted[pass] = allocations;
    }
    EXPECT_EQ(mojiyose_finder_changed_lines(f), 30000u) << threads;
    EXPECT_EQ(sizes[0], sizes[1]) << threads;
    EXPECT_EQ(sizes[1], 30000u * 8) << threads;
    EXPECT_EQ(counted[1], 0) << threads;
    mojiyose_finder_destroy(f);
  }
}

}  // namespace
