// Converting allocates nothing per line: every buffer is made once, up front;
// and where a buffer cannot be had, the text is converted all the same.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "convert/split_converter.h"
#include "counting_new.h"
#include "in_blocks.h"
#include "mojiyose/mojiyose.h"
#include "mojiyose/mojiyose.hpp"
#include "reference_converter.h"

using counting_new::aligned_left;
using counting_new::allocations;
using counting_new::counting;

namespace mojiyose {
namespace {

TEST(Library, AllocatesNothingWhileItConvertsLinesOfAnyLength) {
  // Shift_JIS detected, blocks of the size of a step, long lines and LF-only
  // ends among short ones: nothing is allocated once the converter is made.
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += "\xB6\xDE\xB1 \x82\x60\x88\xB1 line " + std::to_string(i) + "\r\n";
    if (i % 100 == 0) text += std::string(5000, 'x') + "\n";  // long lines and LF-only ends
  }
  mojiyose::Converter converter;
  ASSERT_TRUE(converter);
  std::vector<uint8_t> dst(converter.output_bound(65536));
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  std::string out;
  counting = true;
  for (std::size_t at = 0; at < text.size();) {
    // A call that gives back the bytes held for the detection too may fill
    // the buffer: the rest in the next call.
    const std::size_t n = std::min<std::size_t>(65536, text.size() - at);
    const mojiyose::Step step =
        converter.convert(std::span(bytes + at, n), dst, at + n == text.size());
    counting = false;
    ASSERT_TRUE(step.status == mojiyose::Status::ok ||
                step.status == mojiyose::Status::output_full);
    at += step.read;
    out.append(reinterpret_cast<const char*>(dst.data()), step.written);
    counting = true;
  }
  counting = false;
  EXPECT_EQ(allocations.load(), 0);
  allocations = 0;
  EXPECT_EQ(converter.encoding_chosen(), mojiyose::TextEncoding::shift_jis);
  EXPECT_TRUE(out == reference::convert_file(text).bytes);
}

TEST(Library, AllocatesNothingPerCallOnceMade) {
  // The library's converter, copying into small buffers and giving spans,
  // detecting the encoding; with parts, once the first block has been split
  // (the split choice's first trial, in the first round's last blocks).
  std::string text;
  for (int i = 0; i < 250000; ++i) {
    text += "\xEF\xBD\xB6\xEF\xBE\x9E\xE6\xBC\xA2 line " + std::to_string(i) + "\r\n";
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (const unsigned threads : {0u, 4u}) {
    for (const int spans : {0, 1}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, spans " + std::to_string(spans));
      mojiyose_options o;
      mojiyose_options_init(&o);
      o.threads = threads;
      o.spans = spans;
      mojiyose_converter* c = nullptr;
      ASSERT_EQ(mojiyose_create(&o, &c), MOJIYOSE_OK);
      std::vector<uint8_t> dst(300000);
      std::size_t at = 0;
      auto step = [&](std::size_t n, std::size_t room, bool last) {
        std::size_t read = 0, written = 0, count = 0;
        const mojiyose_span* out = nullptr;
        const mojiyose_status s =
            spans != 0 ? mojiyose_convert_spans(c, bytes + at, n, &read, &out, &count, last ? 1 : 0)
                       : mojiyose_convert(c, bytes + at, n, &read, dst.data(), room, &written,
                                          last ? 1 : 0);
        ASSERT_GE(s, 0);
        at += read;
      };
      // The first block, and the split choice's first round of blocks large
      // enough to split: the helpers are made at its trials of parts.
      step(512 * 1024, dst.size(), false);
      for (int k = 0; k < mojiyose::SplitChoice::ROUND_MIN; ++k) {
        step(mojiyose::SplitConverter::SPLIT_MIN, dst.size(), false);
      }
      ASSERT_LT(at, text.size() / 2);
      counting = true;
      std::size_t room = 1;
      while (at < text.size()) {
        step(std::min<std::size_t>(text.size() - at, 70000), room, at + 70000 >= text.size());
        room = room * 7 % 300000 + 1;
      }
      counting = false;
      EXPECT_EQ(allocations.load(), 0);
      allocations = 0;
      mojiyose_destroy(c);
    }
  }
}

// On SplitConverter itself: how many parts it took over is its own figure,
// which no caller of the library sees.
TEST(SplitConverter, ConvertsInFewerPartsWhereTheirWritersCannotBeHad) {
  // Each part after the first needs a side writer, whose three batch buffers
  // are page-aligned allocations. With room for none of them, or for some,
  // the blocks are converted in as many parts as there is room for, and the
  // result is the same.
  std::string text;
  for (int i = 0; text.size() < 4 * SpanWriter::READ_SIZE; ++i) {
    text += "\xB6\xDE\xB1 \x82\x60\x88\xB1 line " + std::to_string(i) + "\r\n";
  }
  std::vector<std::size_t> cuts;
  for (std::size_t at = SpanWriter::READ_SIZE; at < text.size(); at += SpanWriter::READ_SIZE) {
    cuts.push_back(at);
  }
  const reference::Converted want = reference::convert_file(text);
  // The aligned allocations allowed once the converter is made → the parts
  // of each block after the first. The writer the result goes to takes two,
  // and each helper three.
  const struct {
    long allowed;
    int parts;
  } cases[] = {{2, 1}, {4, 1}, {5, 2}, {7, 2}, {8, 3}, {11, 4}, {12, 4}};
  for (const auto [allowed, parts] : cases) {
    SCOPED_TRACE(std::to_string(allowed) + " aligned allocations allowed");
    SplitConverter split(4);
    reference::Converted got;
    aligned_left = allowed;
    bool converted = false;
    try {
      converted = testing_blocks::convert_in_blocks(text, cuts, split, got);
    } catch (const std::bad_alloc&) {
      ADD_FAILURE() << "the conversion gave up for want of memory";
    }
    aligned_left = -1;
    EXPECT_TRUE(converted);
    EXPECT_EQ(got.pieces, want.pieces);
    EXPECT_TRUE(got.bytes == want.bytes);
    // Three blocks after the first, each in `parts` parts.
    EXPECT_EQ(split.parts_taken_over(), 3u * static_cast<unsigned>(parts - 1));
  }
}

}  // namespace
}  // namespace mojiyose
