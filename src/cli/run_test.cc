#include "cli/run.h"

#include <gtest/gtest.h>

#include "convert/split_converter.h"

namespace mojiyose {
namespace {

TEST(ReadsAhead, OnlyANamedRegularFileWithAProcessorToSpare) {
  // Each part and the writer have a processor; one more reads ahead.
  constexpr int ENOUGH = SplitConverter::MAX_PARTS + 2;
  const struct {
    const char* what;
    bool regular;
    bool standard_input;
    int processors;
    bool ahead;
  } cases[] = {
      {"a named regular file", true, false, ENOUGH, true},
      {"a named regular file, many processors", true, false, 4 * ENOUGH, true},
      {"a named regular file, no processor to spare", true, false, ENOUGH - 1, false},
      {"a named regular file, two processors", true, false, 2, false},
      {"a named regular file, one processor", true, false, 1, false},
      {"standard input from a regular file", true, true, ENOUGH, false},
      {"standard input from a pipe", false, true, ENOUGH, false},
      {"a named pipe or device", false, false, ENOUGH, false},
  };
  for (const auto& c : cases) {
    platform::FileInfo input;
    input.regular = c.regular;
    EXPECT_EQ(reads_ahead(input, c.standard_input, c.processors), c.ahead) << c.what;
  }
}

}  // namespace
}  // namespace mojiyose
