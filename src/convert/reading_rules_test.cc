#include "convert/reading_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "convert/kernel.h"
#include "platform/page_buffer.h"

namespace mojiyose {
namespace {

/// The pieces of `text` counted the plain way, a byte at a time, from the
/// fill `fill`: every CR dropped, a piece ended by a LF or by the
/// LINE_PIECE_MAX-th delivered byte.
struct Plain {
  uint64_t pieces = 0;
  std::size_t fill = 0;
};
Plain plain_count(const std::string& text, std::size_t fill) {
  Plain p{0, fill};
  for (const char c : text) {
    if (c == '\r') continue;
    ++p.fill;
    if (c == '\n' || p.fill == LINE_PIECE_MAX) {
      ++p.pieces;
      p.fill = 0;
    }
  }
  return p;
}

/// A line of `n` bytes of text (a two-byte character among them), with CR LF.
std::string line(std::size_t n) {
  std::string s;
  while (s.size() < n) s += s.size() % 7 == 3 && s.size() + 2 <= n ? "\x82\xA0" : "a";
  return s + "\r\n";
}
std::string lines(std::size_t count, std::size_t n) {
  std::string s;
  for (std::size_t k = 0; k < count; ++k) s += line(n);
  return s;
}

/// What a kernel may consume, and the fill the count starts with.
struct CountCase {
  std::string what;
  std::string text;
  std::size_t fill;
};

std::vector<CountCase> count_cases() {
  std::vector<CountCase> cases = {
      {"empty", "", 0},
      {"one short line", line(10), 0},
      {"no LF, short", std::string(100, 'b'), 0},
      {"no LF, from a fill near a piece's length", std::string(100, 'b'), 4000},
      {"no LF, over two pieces' length", std::string(2 * LINE_PIECE_MAX + 1, 'b'), 0},
      {"no LF, 10000 bytes from fill 4094", std::string(10000, 'b'), 4094},
      // Lines just under, at and over a piece's length (CR LF not counted,
      // the LF is).
      {"a line of 4093 bytes and its LF", line(4093), 0},
      {"a line of 4094 bytes and its LF: one piece", line(4094), 0},
      {"a line of 4095 bytes and its LF: two pieces", line(4095), 0},
      {"a line of 4096 bytes and its LF", line(4096), 0},
      {"a line that the fill brings to a piece's length", line(94), 4000},
      {"a line that the fill brings just under it", line(93), 4001},
      {"a line that the fill brings just over it", line(95), 4000},
      {"8190 bytes of a line, its LF", line(2 * LINE_PIECE_MAX), 0},
      {"short lines, then long ones, then short ones",
       lines(40, 30) + line(4094) + line(4095) + line(5000) + lines(40, 30), 0},
      {"short lines from a fill of 4094", lines(100, 50), 4094},
      {"long lines after short ones in one group", lines(3, 60) + line(8000) + lines(3, 60), 0},
      {"a piece's length without a LF after short lines", lines(10, 20) + std::string(4200, 'c'),
       0},
  };
  // CR LF pairs across 64-byte vector blocks and 256-byte groups: the CR the
  // last byte of one, the LF the first of the next.
  for (const std::size_t at : {62, 63, 64, 127, 255, 256, 511}) {
    const std::string where = "a CR at byte " + std::to_string(at) + ", its LF after it";
    cases.push_back({where, line(at) + lines(20, 40), 0});
    cases.push_back({where + ", from a fill", line(at) + lines(2, 300), 3900});
  }
  // The same where a line is long, so that its blocks are counted one at a
  // time: a CR the last byte of a vector block (byte 4031), after a LF (4030).
  cases.push_back(
      {"a CR at the end of a vector block in a long line", line(4031) + lines(3, 10), 0});
  cases.push_back({"an empty line's CR at the end of a vector block after a long line",
                   line(4029) + line(0) + lines(3, 10), 0});
  // A line of 4094 delivered bytes and its LF, one piece, with its CR at
  // every place in a vector block (a CR counted would make it two).
  for (std::size_t fill = 0; fill < 64; ++fill) {
    cases.push_back({"a piece's length, its CR at byte " + std::to_string(4094 - fill),
                     line(4094 - fill) + lines(2, 10), fill});
  }
  // A line of a piece's length or just under it that starts just before or
  // after a 256-byte group's first byte (the LF before it the group's last
  // or first byte), where the fill is least known.
  for (const std::size_t before : {253, 254, 255, 256}) {
    for (const std::size_t n : {4094, 4095}) {
      cases.push_back(
          {"a line of " + std::to_string(n) + " bytes after one of " + std::to_string(before),
           line(before) + line(n) + lines(2, 10), 0});
    }
  }
  // Every line length up to just past a vector block, after one another.
  std::string all;
  for (std::size_t n = 0; n < 70; ++n) all += line(n);
  cases.push_back({"lines of 0 to 69 bytes", all, 0});
  return cases;
}

const Kernel& scalar_kernel() {
  return kernels().back();
}

/// Counts `text`, at every offset from a page's start (so that the vector
/// blocks fall at every alignment), with nothing readable after it and with a
/// vector block readable after it, and checks the count against the plain
/// count and the portable kernel's.
void expect_count(const Kernel& k, const CountCase& c) {
  const Plain want = plain_count(c.text, c.fill);
  PageBuffer buffer(c.text.size() + 256);
  for (std::size_t offset = 0; offset<64; offset += c.text.size()> 10000 ? 21 : 1) {
    uint8_t* text = buffer.get() + offset;
    std::memcpy(text, c.text.data(), c.text.size());
    std::memset(text + c.text.size(), '\n', 64);  // LFs past the end must not count
    for (const std::size_t readable : {c.text.size(), c.text.size() + 64}) {
      PieceCounter got{c.fill, 7};
      k.count(text, c.text.size(), readable, got);
      PieceCounter reference{c.fill, 7};
      count_pieces_scalar(text, c.text.size(), readable, reference);
      const std::string where = std::string(k.name) + ": " + c.what + ", at offset " +
                                std::to_string(offset) + ", readable " + std::to_string(readable);
      EXPECT_EQ(got.pieces, 7 + want.pieces) << where;
      EXPECT_EQ(got.fill, want.fill) << where;
      EXPECT_EQ(got.pieces, reference.pieces) << where;
      EXPECT_EQ(got.fill, reference.fill) << where;
    }
  }
}

TEST(PieceCount, EveryKernelsCountAgreesWithThePlainCount) {
  for (const Kernel& k : kernels()) {
    if (!k.supported) continue;
    ASSERT_NE(k.count, nullptr) << k.name;
    for (const CountCase& c : count_cases()) expect_count(k, c);
  }
  EXPECT_EQ(scalar_kernel().count, &count_pieces_scalar);
}

TEST(PieceCount, EveryKernelsCountAgreesOnRandomLines) {
  std::mt19937 random(23);
  for (int round = 0; round < 60; ++round) {
    // Lines of random lengths, mostly short, some near or over a piece's length.
    std::string text;
    while (text.size() < 30000) {
      const unsigned kind = random() % 16;
      const std::size_t n = kind == 0   ? 4090 + random() % 10
                            : kind == 1 ? random() % 9000
                                        : random() % 120;
      text += line(n);
    }
    if (round % 2 == 1) text += std::string(random() % 5000, 'd');  // no LF at its end
    const CountCase c{"random lines", text, static_cast<std::size_t>(random() % LINE_PIECE_MAX)};
    for (const Kernel& k : kernels()) {
      if (k.supported) expect_count(k, c);
    }
  }
}

TEST(PieceCount, EachKernelIsFoundByItsFunctions) {
  for (const Kernel& k : kernels()) {
    if (!k.supported) continue;
    EXPECT_EQ(piece_count_of(k.run), k.count) << k.name;
    EXPECT_EQ(piece_count_of(k.run_utf8), k.count) << k.name;
  }
  EXPECT_EQ(piece_count_of(nullptr), &count_pieces_scalar);
}

/// A kernel that records the most bytes it was given, then does what the
/// best kernel does.
std::size_t largest_given = 0;
std::size_t recording_kernel(const uint8_t* text, std::size_t n, OutputSink& out,
                             const KernelTables& tables) {
  if (n > largest_given) largest_given = n;
  return best_kernel().run(text, n, out, tables);
}

/// An output sink in memory.
class Collect : public OutputSink {
 public:
  Collect() : OutputSink(&Collect::grow) { use(spans_, SPANS, own_, OWN); }
  std::string bytes() const {
    std::string s;
    for (std::size_t k = 0; k < span_count(); ++k) {
      s.append(static_cast<const char*>(spans()[k].data), spans()[k].size);
    }
    return s;
  }

 private:
  static void grow(OutputSink&, std::size_t) { FAIL() << "the test's sink is full"; }
  static constexpr std::size_t SPANS = 4096;
  static constexpr std::size_t OWN = 1 << 20;
  platform::ByteSpan spans_[SPANS];
  uint8_t own_[OWN];
};

TEST(ReadingRules, TheKernelIsGivenStepsAndGoesOnOverThem) {
  const std::string text = lines(4000, 60);  // more than three steps
  ASSERT_GT(text.size(), 3 * ReadingRules::KERNEL_STEP);
  auto sink = std::make_unique<Collect>();
  ReadingRules rules(true, best_kernel().count);
  largest_given = 0;
  const std::size_t consumed =
      rules.pass(recording_kernel, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                 *sink, DEFAULT_KERNEL_TABLES);
  EXPECT_EQ(consumed, text.size());
  EXPECT_EQ(largest_given, ReadingRules::KERNEL_STEP);
  EXPECT_EQ(rules.take_pieces(), 4000u);
  EXPECT_EQ(rules.piece_fill(), 0u);
  EXPECT_EQ(sink->bytes(), text);
}

TEST(ReadingRules, ACrLfOrACharacterCutByAStepPassesWhole) {
  // A CR LF pair, a two-byte character and a three-byte UTF-8 character with
  // the end of the kernel's first step at each of their bytes.
  struct {
    const char* what;
    std::string cut;
    bool utf8;
  } kinds[] = {{"CR LF", "\r\n", false},
               {"a two-byte character", "\x82\xA0", false},
               {"a UTF-8 character", "\xE3\x81\x82", true}};
  for (const auto& kind : kinds) {
    for (std::size_t before = ReadingRules::KERNEL_STEP - 3; before <= ReadingRules::KERNEL_STEP;
         ++before) {
      const std::string text = std::string(before, 'a') + kind.cut + lines(300, 60);
      for (const Kernel& k : kernels()) {
        if (!k.supported) continue;
        auto sink = std::make_unique<Collect>();
        ReadingRules rules(true, k.count);
        const std::size_t consumed = rules.pass(kind.utf8 ? k.run_utf8 : k.run,
                                                reinterpret_cast<const uint8_t*>(text.data()),
                                                text.size(), *sink, DEFAULT_KERNEL_TABLES);
        const std::string where =
            std::string(k.name) + ": " + kind.what + " after " + std::to_string(before);
        EXPECT_EQ(consumed, text.size()) << where;
        EXPECT_EQ(sink->bytes(), text) << where;
        const Plain want = plain_count(text, 0);
        EXPECT_EQ(rules.take_pieces(), want.pieces) << where;
        EXPECT_EQ(rules.piece_fill(), want.fill) << where;
      }
    }
  }
}

TEST(ReadingRules, TheKernelEndsBeforeALoneLfAndCountsWhatItTook) {
  const std::string text = lines(10, 60) + std::string(30, 'e') + "\n" + lines(10, 60);
  auto sink = std::make_unique<Collect>();
  ReadingRules rules(true, best_kernel().count);
  const std::size_t consumed =
      rules.pass(best_kernel().run, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                 *sink, DEFAULT_KERNEL_TABLES);
  EXPECT_EQ(consumed, 10 * 62 + 30u);
  EXPECT_EQ(rules.take_pieces(), 10u);
  EXPECT_EQ(rules.piece_fill(), 30u);
}

/// `deliver` in both modes: what it consumes and delivers, and whether the
/// text ended.
TEST(ReadingRules, DeliverAppliesTheRulesOfEachMode) {
  struct {
    bool dos_text;
    bool utf8;
    std::string in;
    std::size_t consumed;
    std::string delivered;
    bool ended;
  } cases[] = {
      {true, false, "\r\nab", 2, "\n", false},  // the CR dropped, the LF ends the step
      {true, false, "\r\r\rx", 4, "x", false},  // every CR dropped
      {true, false,
       "\x1A"
       "abc",
       1, "", true},                                  // Ctrl-Z ends the text
      {true, false, "\x82\r\n", 3, "\x82\n", false},  // a lead byte, then CR LF
      {true, false,
       "\xB3\xDE"
       "a",
       2, "\xB3\xDE", false},                    // a katakana and its mark
      {false, false, "\r\nab", 1, "\r", false},  // off: a CR is a byte
      {false, false,
       "\x1A"
       "a",
       1, "\x1A", false},  // off: so is Ctrl-Z
      {true, true,
       "\xEF\r\xBD"
       "a",
       4,
       "\xEF\xBD"
       "a",
       false},  // UTF-8: to an ASCII byte
      {true, true, "\xEF\x1A", 2, "\xEF", true},
      {false, true, "\xEF\r", 2, "\xEF\r", false},
  };
  for (const auto& c : cases) {
    ReadingRules rules(c.dos_text, count_pieces_scalar);
    uint8_t delivered[ReadingRules::DELIVER_MAX];
    const auto* in = reinterpret_cast<const uint8_t*>(c.in.data());
    const ReadingRules::Delivery d =
        c.utf8 ? rules.deliver_utf8(in, c.in.size(), delivered)
               : rules.deliver(in, c.in.size(), delivered, CONVERSION_LOOKUP);
    EXPECT_EQ(d.consumed, c.consumed) << c.in;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(delivered), d.delivered), c.delivered)
        << c.in;
    EXPECT_EQ(rules.ended(), c.ended) << c.in;
  }
}

}  // namespace
}  // namespace mojiyose
