#include "cli/console_bar.h"

#include <gtest/gtest.h>

#include <string>

#include "sjis.h"

namespace mojiyose {
namespace {

constexpr uint64_t MIB = 1024 * 1024;

std::string repeat(char c, std::size_t n) {
  return std::string(n, c);
}

// The line in every layout, and where the room runs out. Expected lines are
// written as the screen shows them (UTF-8 here, Shift_JIS from the command).
TEST(ProgressLine, FitsTheWidthAndDropsFiguresInOrder) {
  // 4.5 MiB of 10 MiB in 1.5 s: 3 MiB/s, 1.83 s left (shown as 2).
  ProgressFigures running;
  running.sized = true;
  running.total = 10 * MIB;
  running.done = 9 * MIB / 2;
  running.seconds = 1.5;
  ProgressFigures complete = running;
  complete.done = complete.total;
  complete.ended = complete.complete = true;
  ProgressFigures unsized = running;
  unsized.sized = false;
  ProgressFigures unsized_end = unsized;
  unsized_end.ended = true;
  const struct {
    const char* what;
    ProgressFigures figures;
    int columns;
    std::string line;
  } cases[] = {
      {"everything", running, 80,
       " [進行状態]  45% [#########" + repeat('.', 11) +
           "]  4.5/10.0 MiB    3.0 MiB/s 残り    0:02"},
      {"no rate", running, 57,
       " [進行状態]  45% [####" + repeat('.', 6) + "]  4.5/10.0 MiB 残り    0:02"},
      {"no bytes", running, 43, " [進行状態]  45% [####......] 残り    0:02"},
      {"the bar alone", running, 40, " [進行状態]  45% [#########" + repeat('.', 11) + "]"},
      {"the share alone", running, 20, " [進行状態]  45%"},
      {"nothing fits", running, 16, ""},
      {"the last drawing", complete, 80,
       " [進行状態] 100% [" + repeat('#', 46) + "] 10.0/10.0 MiB"},
      {"the last drawing, narrow", complete, 30, " [進行状態] 100% [##########]"},
      {"unsized", unsized, 80, " [進行状態]    4.5 MiB    3.0 MiB/s"},
      {"unsized, narrow", unsized, 30, " [進行状態]    4.5 MiB"},
      {"unsized, too narrow", unsized, 22, ""},
      {"unsized, the last drawing", unsized_end, 80, " [進行状態]    4.5 MiB" + repeat(' ', 13)},
  };
  for (const auto& c : cases) {
    const std::string line = progress_line(c.figures, c.columns);
    EXPECT_EQ(testing_sjis::to_utf8(line), c.line) << c.what;
    // A Shift_JIS column a byte: the line never reaches the last column.
    EXPECT_LE(line.size(), static_cast<std::size_t>(c.columns) - 1) << c.what;
  }
}

TEST(ProgressLine, ShowsNoHundredPercentBeforeTheEnd) {
  ProgressFigures f;
  f.sized = true;
  f.total = f.done = 1000;
  f.seconds = 0;  // no rate yet: no time left
  EXPECT_EQ(testing_sjis::to_utf8(progress_line(f, 80)),
            " [進行状態]  99% [" + repeat('#', 21) + ".] 1000/1000 B        0 B/s 残り   --:--");
  // An empty file is done at once.
  ProgressFigures empty;
  empty.sized = true;
  empty.ended = empty.complete = true;
  EXPECT_EQ(testing_sjis::to_utf8(progress_line(empty, 36)), " [進行状態] 100% [##########] 0/0 B");
  // A failed run ends where it was.
  ProgressFigures failed;
  failed.sized = true;
  failed.total = 3 * MIB;
  failed.done = MIB;
  failed.ended = true;
  EXPECT_EQ(testing_sjis::to_utf8(progress_line(failed, 42)),
            " [進行状態]  33% [###.......] 1.0/3.0 MiB");
}

TEST(ProgressLine, TheTimeLeftInMinutesOrHours) {
  ProgressFigures f;
  f.sized = true;
  f.total = 3726;
  f.done = 1;
  f.seconds = 1;  // one byte a second
  EXPECT_TRUE(testing_sjis::to_utf8(progress_line(f, 80)).ends_with(" 1 B/s 残り 1:02:05"));
  f.total = 100 * 3600 + 1;
  EXPECT_TRUE(testing_sjis::to_utf8(progress_line(f, 80)).ends_with(" 1 B/s 残り   --:--"));
  f.total = 61;
  EXPECT_TRUE(testing_sjis::to_utf8(progress_line(f, 80)).ends_with(" 1 B/s 残り    1:00"));
}

TEST(ProgressLine, BytesInBinaryUnitsCutToATenth) {
  const struct {
    uint64_t bytes;
    const char* shown;
  } cases[] = {
      {0, "0 B"},
      {1023, "1023 B"},
      {1024, "1.0 KiB"},
      {1535, "1.4 KiB"},
      {MIB - 1, "1023.9 KiB"},
      {5 * MIB / 2, "2.5 MiB"},
      {uint64_t{3} << 40, "3.0 TiB"},
      {~uint64_t{0}, "15.9 EiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_bytes(c.bytes), c.shown) << c.bytes;
}

}  // namespace
}  // namespace mojiyose
