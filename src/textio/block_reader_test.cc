#include "textio/block_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace mojiyose {
namespace {

constexpr std::size_t BLOCK = BlockReader::READ_SIZE;
constexpr uint8_t END = 0;

/// A file of `size` random bytes in the temporary directory, removed at the end.
struct TempFile {
  std::string path;
  std::string text;
  explicit TempFile(std::size_t size) {
    char name[] = "/tmp/mojiyose-block-reader-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    close(fd);
    path = name;
    std::mt19937 rng(static_cast<unsigned>(size));
    text.resize(size);
    // Any byte but END, which stops the reading ahead.
    for (char& c : text) c = static_cast<char>(1 + rng() % 255);
    std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(size));
  }
  ~TempFile() { unlink(path.c_str()); }
};

TEST(BlockReader, ReadsEveryBlockInOrderAndKeepsEachUntilTheThirdCallAfter) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, BLOCK, BLOCK + 1, 3 * BLOCK + 5}) {
    for (const bool ahead : {false, true}) {
      SCOPED_TRACE(std::to_string(size) + " bytes" + (ahead ? ", reading ahead" : ""));
      TempFile file(size);
      platform::File input;
      platform::FileInfo info;
      ASSERT_TRUE(platform::open_input(file.path.c_str(), input, info));
      std::string got;
      {
        BlockReader reader(input, ahead, END);
        // The two blocks returned before the last, as returned: they must
        // be intact when the next call returns.
        BlockReader::Block before[2] = {{nullptr, 0}, {nullptr, 0}};
        std::string before_copy[2];
        for (;;) {
          const BlockReader::Block block = reader.next();
          ASSERT_GE(block.size, 0);
          // The block after may be being read ahead: once it is in, the
          // blocks before must still be as they were.
          reader.settle();
          for (int k = 0; k < 2; ++k) {
            if (before[k].bytes == nullptr) continue;
            ASSERT_TRUE(std::string(reinterpret_cast<const char*>(before[k].bytes),
                                    static_cast<std::size_t>(before[k].size)) == before_copy[k])
                << (k == 0 ? "the block before" : "the block two calls before");
          }
          if (block.size == 0) break;
          before[1] = before[0];
          before_copy[1] = before_copy[0];
          before[0] = block;
          before_copy[0].assign(reinterpret_cast<const char*>(block.bytes),
                                static_cast<std::size_t>(block.size));
          got += before_copy[0];
        }
        reader.stop();
      }
      EXPECT_TRUE(input.close());
      EXPECT_EQ(got.size(), file.text.size());
      EXPECT_TRUE(got == file.text);
    }
  }
}

TEST(BlockReader, ReadsNothingAheadPastTheBlockThatHoldsTheEnd) {
  for (const std::size_t at : {std::size_t{0}, BLOCK - 1, BLOCK, 2 * BLOCK - 1}) {
    SCOPED_TRACE("the end at byte " + std::to_string(at));
    TempFile file(4 * BLOCK);
    file.text[at] = static_cast<char>(END);
    std::ofstream(file.path, std::ios::binary).write(file.text.data(), 4 * BLOCK);
    const int fd = open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    platform::File input(fd);
    {
      BlockReader reader(input, true, END);
      for (std::size_t read = 0; read <= at; read += BLOCK) ASSERT_EQ(reader.next().size, BLOCK);
      reader.stop();
    }
    // The blocks up to the one that holds the end, and no more.
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>((at / BLOCK + 1) * BLOCK));
    EXPECT_TRUE(input.close());
  }
}

TEST(BlockReader, ReadsAheadOnlyWhenAskedAndOneBlockAtMost) {
  // The file's offset after each block returned, once any read ahead is in:
  // the bytes returned, and where asked to read ahead, the next block too.
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "reading ahead" : "not reading ahead");
    TempFile file(4 * BLOCK);
    const int fd = open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    platform::File input(fd);
    {
      BlockReader reader(input, ahead, END);
      off_t returned = 0;
      for (int k = 0; k < 4; ++k) {
        const BlockReader::Block block = reader.next();
        ASSERT_EQ(block.size, BLOCK);
        returned += block.size;
        reader.settle();
        const off_t want = ahead ? std::min<off_t>(returned + BLOCK, 4 * BLOCK) : returned;
        EXPECT_EQ(lseek(fd, 0, SEEK_CUR), want) << "after block " << k;
      }
      reader.stop();
    }
    EXPECT_TRUE(input.close());
  }
}

}  // namespace
}  // namespace mojiyose
