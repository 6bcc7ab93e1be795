// The input file as the command opens and reads it (platform::open_input and
// File::read): a missing file or a directory is refused, a read error is
// reported.

#include <gtest/gtest.h>

#include "platform/file.h"

namespace {

using namespace mojiyose;

TEST(InputFile, OpenRefusesMissingFilesAndDirectories) {
  platform::File file;
  platform::FileInfo info;
  EXPECT_FALSE(platform::open_input("/nonexistent/file", file, info));
  EXPECT_FALSE(platform::open_input("/tmp", file, info));
}

TEST(InputFile, ReadErrorIsReported) {
  // Reading a process's own memory at offset 0 fails with EIO.
  platform::File file;
  platform::FileInfo info;
  ASSERT_TRUE(platform::open_input("/proc/self/mem", file, info));
  char buffer[64];
  EXPECT_EQ(file.read(buffer, sizeof buffer), -1);
}

}  // namespace
