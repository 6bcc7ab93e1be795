/*
 * Checks the line writer by the bytes that reach a file: `written` sends lines through a buffer of
 * a chosen size and reads the file back. The failure tests write to /dev/full, where writes fail
 * for lack of space, to see when an error surfaces and that it stays.
 */
#include "textio/text_line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "reference_converter.h"
#include "sjis.h"

namespace mojiyose {
namespace {

using testing_sjis::hex;
using testing_sjis::to_hex;

std::string written(const std::vector<std::string>& lines, std::size_t buffer_size) {
  char path[] = "/tmp/writer_test.XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  {
    TextLineWriter writer(platform::File(fd), buffer_size);
    for (const std::string& line : lines) {
      EXPECT_TRUE(writer.write_line(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
    }
    // Flushing comes first: the buffer belongs to the writer, so closing the file would not write
    // it.
    EXPECT_TRUE(writer.flush());
    EXPECT_TRUE(writer.file().close());
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  unlink(path);
  return ss.str();
}

// In 82 0A 00 0A both LFs are expanded whatever byte stands before them, and the NUL ends nothing,
// since the length is passed.
TEST(TextLineWriter, LfBecomesCrLfAndNothingIsAdded) {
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
    std::vector<std::string> lines;
    for (const char* l : c.lines) lines.push_back(hex(l));
    // A tiny buffer makes every CR LF straddle a flush as well.
    for (std::size_t buffer : {1u, 3u, 65536u}) {
      EXPECT_EQ(to_hex(written(lines, buffer)), to_hex(hex(c.out))) << c.out << " " << buffer;
    }
    // The reference writer writes the same.
    std::string reference_written;
    for (const std::string& line : lines) reference_written += reference::write_dos(line);
    EXPECT_EQ(to_hex(reference_written), to_hex(hex(c.out))) << c.out << " (reference)";
  }
}

TEST(TextLineWriter, WriteFailureIsReportedAndStays) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  TextLineWriter writer(platform::File(fd), 16);
  const std::string line(100, 'x');
  // The buffer takes 16 of the 100 bytes; the 17th forces a flush, whose failure this call already
  // reports.
  EXPECT_FALSE(writer.write_line(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
  EXPECT_FALSE(writer.flush());
  // One byte would fit the emptied buffer, yet the call fails: `failed_` is never cleared.
  EXPECT_FALSE(writer.write_line(reinterpret_cast<const uint8_t*>("a"), 1));
}

TEST(TextLineWriter, BufferedBytesFailOnlyAtFlush) {
  const int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  TextLineWriter writer(platform::File(fd), 4096);
  EXPECT_TRUE(writer.write_line(reinterpret_cast<const uint8_t*>("abc\n"), 4));
  // The LF counts as two: abc, CR and LF make 5 bytes, far below 4096, so no write has been tried
  // yet.
  EXPECT_EQ(writer.buffered(), 5u);
  EXPECT_FALSE(writer.flush());
}

}  // namespace
}  // namespace mojiyose
