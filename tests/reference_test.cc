// The reference's reading, against tables of bytes: what the unit tests, the
// end-to-end tests and the fuzzer check the command against must itself be
// right.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reference_converter.h"
#include "sjis.h"

namespace {

using testing_sjis::hex;
using testing_sjis::to_hex;

// Brackets keep the piece boundaries visible: "[41][42]" and "[41 42]" hold the same bytes but
// fail to match. No pieces at all give an empty string.
std::string joined_hex(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) out += "[" + to_hex(p) + "]";
  return out;
}

// A row pins both the bytes delivered and where they are cut. A CR vanishes even without a LF
// after it, a NUL is an ordinary byte, and text that delivers nothing gives no piece rather than
// an empty one.
TEST(ReferenceReader, TextModeTranslations) {
  struct {
    const char* in;
    const char* pieces;
  } cases[] = {
      {"41 0D 0A 42 0D 0A", "[41 0A][42 0A]"},
      {"41 0A 42", "[41 0A][42]"},
      {"41 0D 42 0D 0A", "[41 42 0A]"},
      {"41 0D 0A 1A 58 59", "[41 0A]"},
      {"1A 41 0A", ""},
      {"41 42 43 0D", "[41 42 43]"},
      {"41 0D 0D 0A 42", "[41 0A][42]"},
      {"41 0D 1A 42", "[41]"},
      {"0D 0D 0A", "[0A]"},
      {"0D", ""},
      {"41 00 42 0A 00", "[41 00 42 0A][00]"},
      {"0A 0A", "[0A][0A]"},
      {"82 0D 0A", "[82 0A]"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(joined_hex(reference::read_pieces(hex(c.in))), c.pieces) << c.in;
  }
}

TEST(ReferenceReader, LongLinesComeInPiecesOf4095Bytes) {
  // The literal sizes below rest on this value, so a changed constant stops the test here.
  ASSERT_EQ(mojiyose::LINE_PIECE_MAX, 4095u);
  // The first piece closes at 4095 bytes, which leaves 5000 - 4095 = 905 letters and the LF for
  // the second.
  const std::vector<std::string> pieces = reference::read_pieces(std::string(5000, 'a') + "\n");
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0], std::string(4095, 'a'));
  EXPECT_EQ(pieces[1], std::string(905, 'a') + "\n");

  // A line of exactly 4095 bytes with its LF: the LF comes alone.
  const std::vector<std::string> exact =
      reference::read_pieces(std::string(4094, 'b') + "\n" + "c");
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].size(), 4095u);
  EXPECT_EQ(exact[1], "c");
}

TEST(ReferenceReader, DroppedCrDoesNotCountTowardsAPiece) {
  // CRs spread through a long line.
  std::string content;
  // No LF here, so only the length can end a piece. The CRs fall on i = 0, 3, ... 69999, which is
  // 23334 of them, leaving 46666 bytes: 11 full pieces and a last one of 1621.
  for (int i = 0; i < 70000; ++i) content += i % 3 == 0 ? "\r" : "x";
  const std::vector<std::string> pieces = reference::read_pieces(content);
  std::string all;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), 4095u);
    all += p;
  }
  EXPECT_EQ(all.size(), 70000u - 23334u);
  EXPECT_EQ(all.find('\r'), std::string::npos);
  // Were dropped CRs counted, these pieces would come out short. Only the last may be; writing the
  // bound as i + 1 keeps it from wrapping when there are no pieces.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), 4095u);
}

// In the third row the dropped CR joins 82 and 60 into one character, which becomes 41, and the
// Ctrl-Z hides the second 82 60. A lone lead byte at the end passes unchanged.
TEST(ReferenceConverter, ConvertFileChainsTheThreeStages) {
  struct {
    const char* in;
    const char* out;
    uint64_t pieces;
  } cases[] = {
      {"B6 DE 0D 0A 82 60 0D 0A", "83 4B 0D 0A 41 0D 0A", 2},
      {"B6 0D DE", "83 4B", 1},  // the CR is dropped before the mark is seen
      {"82 0D 60 1A 82 60", "41", 1},
      {"82", "82", 1},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    const reference::Converted got = reference::convert_file(hex(c.in));
    EXPECT_EQ(to_hex(got.bytes), to_hex(hex(c.out))) << c.in;
    EXPECT_EQ(got.pieces, c.pieces) << c.in;
  }
}

TEST(ReferenceWriter, LfBecomesCrLfAndNothingIsAdded) {
  struct {
    std::vector<const char*> lines;
    const char* out;
  } cases[] = {
      {{"41 0A", "42 0A"}, "41 0D 0A 42 0D 0A"},
      {{"41 0A", "42"}, "41 0D 0A 42"},
      {{"0D 41 0D"}, "0D 41 0D"},
      {{"", "0A", ""}, "0D 0A"},
      {{"82 0A 00 0A"}, "82 0D 0A 00 0D 0A"},
      {{}, ""},
  };
  for (const auto& c : cases) {
    std::string written;
    // write_dos keeps no state between calls, so joining its results line by line equals one call
    // on the whole text.
    for (const char* line : c.lines) written += reference::write_dos(hex(line));
    EXPECT_EQ(to_hex(written), to_hex(hex(c.out))) << c.out;
  }
}

}  // namespace
