/*
 * Checks the line reader through real files: `pieces_of` writes the content to a temporary file,
 * reads it to the end and returns the pieces, which the tests compare as bracketed hex or by
 * length. The failure tests call `open` and `read_line` directly, on paths that are refused or
 * that fail when read.
 */
#include "textio/text_line_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "sjis.h"

namespace mojiyose {
namespace {

using testing_sjis::hex;
using testing_sjis::to_hex;

/// The pieces `read_line` delivers for a file holding `content`.
std::vector<std::string> pieces_of(const std::string& content) {
  char path[] = "/tmp/reader_test.XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
  close(fd);
  TextLineReader reader;
  EXPECT_TRUE(reader.open(path));
  // The name can go at once: the reader's open descriptor keeps the content readable, and nothing
  // is left behind whatever happens below.
  unlink(path);
  std::vector<std::string> pieces;
  LineStore store;
  for (;;) {
    const TextLineReader::Result r = reader.read_line(store);
    if (r != TextLineReader::Result::Piece) {
      EXPECT_EQ(r, TextLineReader::Result::End);
      break;
    }
    EXPECT_EQ(store.bytes[store.length], 0);
    pieces.emplace_back(reinterpret_cast<const char*>(store.bytes), store.length);
  }
  // The end stays the end.
  EXPECT_EQ(reader.read_line(store), TextLineReader::Result::End);
  return pieces;
}

// The brackets keep the piece boundaries visible: a LF after 41 splits 41 0A 42 into [41 0A][42].
// No pieces give an empty string.
std::string joined_hex(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& p : pieces) out += "[" + to_hex(p) + "]";
  return out;
}

// In 41 0D 1A 42 the CR is dropped and the Ctrl-Z ends the input before 42, which leaves [41]. A
// lone 0D stores nothing, so it gives End and no piece.
TEST(TextLineReader, TextModeTranslations) {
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
    EXPECT_EQ(joined_hex(pieces_of(hex(c.in))), c.pieces) << c.in;
  }
}

TEST(TextLineReader, LongLinesComeInPiecesOf4095Bytes) {
  const std::vector<std::string> pieces = pieces_of(std::string(5000, 'a') + "\n");
  ASSERT_EQ(pieces.size(), 2u);
  // The first piece stops at 4095 bytes without a LF; 5000 - 4095 = 905 are left for the second.
  EXPECT_EQ(pieces[0], std::string(4095, 'a'));
  EXPECT_EQ(pieces[1], std::string(905, 'a') + "\n");

  // A line of exactly 4095 bytes with its LF: the LF comes alone.
  const std::vector<std::string> exact = pieces_of(std::string(4094, 'b') + "\n" + "c");
  // 4094 bytes and the LF make 4095, so the LF fits the first piece and only `c` is left.
  ASSERT_EQ(exact.size(), 2u);
  EXPECT_EQ(exact[0].size(), 4095u);
  EXPECT_EQ(exact[1], "c");
}

TEST(TextLineReader, DroppedCrDoesNotCountTowardsAPiece) {
  // CRs spread through a long line, including across the 64 KiB read buffer.
  std::string content;
  for (int i = 0; i < 70000; ++i) content += i % 3 == 0 ? "\r" : "x";
  const std::vector<std::string> pieces = pieces_of(content);
  std::string all;
  for (const std::string& p : pieces) {
    EXPECT_LE(p.size(), 4095u);
    all += p;
  }
  // There are 23334 multiples of 3 below 70000, so 46666 bytes remain: eleven full pieces and a
  // last one of 1621.
  EXPECT_EQ(all.size(), 70000u - 23334u);
  EXPECT_EQ(all.find('\r'), std::string::npos);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) EXPECT_EQ(pieces[i].size(), 4095u);
}

TEST(TextLineReader, OpenRefusesMissingFilesAndDirectories) {
  TextLineReader reader;
  EXPECT_FALSE(reader.open("/nonexistent/file"));
  EXPECT_FALSE(reader.open("/tmp"));
}

TEST(TextLineReader, ReadErrorIsReported) {
  // Reading a process's own memory at offset 0 fails with EIO.
  TextLineReader reader;
  // Opening succeeds, so the error has to come from the read.
  ASSERT_TRUE(reader.open("/proc/self/mem"));
  LineStore store;
  EXPECT_EQ(reader.read_line(store), TextLineReader::Result::Error);
}

}  // namespace
}  // namespace mojiyose
