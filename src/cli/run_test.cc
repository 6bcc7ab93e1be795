/*
 * Checks the choices a run makes from its surroundings: whether INPUT is read ahead, which kernel
 * the environment names and how processors become threads. Two tests loop over tables, printing
 * the case's label or processor count on a mismatch. The kernel test changes the process's
 * environment instead, so it saves the old value and restores it before comparing results.
 */
#include "cli/run.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mojiyose/mojiyose.h"

namespace mojiyose {
namespace {

TEST(ReadsAhead, OnlyANamedRegularFileWithAProcessorToSpare) {
  // Each part and the writer have a processor; one more reads ahead.
  constexpr int ENOUGH = MOJIYOSE_THREADS_MAX + 2;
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

TEST(KernelVariable, IsReadAsItIsNow) {
  const char* before = std::getenv(KERNEL_VARIABLE);
  // Copied because setenv may invalidate the pointer; from here on, `before` only tells set from
  // unset.
  const std::string saved = before == nullptr ? "" : before;
  ASSERT_EQ(setenv(KERNEL_VARIABLE, "scalar", 1), 0);
  // Held as a string, since the next setenv may invalidate what was returned.
  const std::string forced = kernel_from_environment();
  ASSERT_EQ(setenv(KERNEL_VARIABLE, "", 1), 0);
  const char* empty = kernel_from_environment();
  ASSERT_EQ(unsetenv(KERNEL_VARIABLE), 0);
  const char* unset = kernel_from_environment();
  // If the variable was unset at the start, the unsetenv above has already restored that.
  if (before != nullptr) setenv(KERNEL_VARIABLE, saved.c_str(), 1);
  EXPECT_EQ(forced, "scalar");
  EXPECT_EQ(empty, nullptr);
  EXPECT_EQ(unset, nullptr);
}

TEST(ThreadPlan, OneThreadForEachPartAndTheWriterAndThenTheReader) {
  // The rows assume MOJIYOSE_THREADS_MAX is 8: with 9 processors, eight parts and the writer leave
  // none over; the tenth allows the reader.
  const struct {
    int processors;
    int parts;
    bool writer;
    bool reader;
  } cases[] = {
      {1, 1, false, false}, {2, 2, true, false}, {8, 8, true, false},
      {9, 8, true, false},  {10, 8, true, true}, {64, 8, true, true},
  };
  for (const auto& c : cases) {
    const ThreadPlan plan = plan_threads(c.processors);
    EXPECT_EQ(plan.parts, c.parts) << c.processors;
    EXPECT_EQ(plan.writer_thread, c.writer) << c.processors;
    EXPECT_EQ(plan.reader_thread, c.reader) << c.processors;
  }
}

}  // namespace
}  // namespace mojiyose
