#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/file.h"
#include "platform/page_buffer.h"
#include "platform/thread.h"
#include "textio/span_writer.h"

namespace mojiyose {

/// Reads a file in blocks of up to READ_SIZE bytes (or of a size given), into
/// page-aligned buffers it owns and uses in turn. Where it is asked to read ahead, the block after
/// the one returned is read on a worker thread while the caller converts that
/// one; the thread starts with the second block, so a file of one block
/// starts none. Nothing is read ahead past a block that holds the byte that
/// ends the text: the caller wants nothing after it, and a read may take long.
///
/// Ownership: the bytes of a block stay as they are until the third call of
/// `next` after the one that returned them; by then the caller must be done
/// with them, their output written. SpanWriter::send waits for the write
/// before it, and the command's BackgroundWriter (of depth 2) for all but the
/// last two, so a caller that sends after each block keeps this.
class BlockReader {
 public:
  static constexpr std::size_t READ_SIZE = SpanWriter::READ_SIZE;

  /// Reads `input`, which must outlive this object and which no one else
  /// reads meanwhile; ahead of the caller where `ahead`, up to the block that
  /// holds the first byte `end`; in blocks of up to `size` bytes. Where
  /// `worker` is given, the reads ahead run on the worker it holds (made
  /// there when the first is due), which must outlive this object: a caller
  /// that reads many files one after the other starts one thread, not one
  /// a file.
  BlockReader(platform::File& input, bool ahead, uint8_t end, std::size_t size = READ_SIZE,
              std::optional<platform::Worker>* worker = nullptr);
  /// Waits for a read under way (its buffer and `input` are still in use).
  ~BlockReader() { stop(); }
  BlockReader(const BlockReader&) = delete;
  BlockReader& operator=(const BlockReader&) = delete;

  struct Block {
    const uint8_t* bytes;
    std::ptrdiff_t size;  ///< bytes read; 0 at the end of the file, negative where the read failed
  };
  /// The next block of the file.
  Block next();
  /// Waits for a read under way, so that the file may be closed.
  void stop();
  /// Waits for a read under way and keeps its block for the next call: a
  /// test's way to look at the blocks returned once the reading ahead is done.
  void settle();

 private:
  /// One block being converted, one read ahead, and the two before, whose
  /// output may still be being written.
  static constexpr int BUFFERS = 4;

  /// Whether the block of `size` bytes at `bytes` may be followed by a read ahead.
  bool may_read_past(const uint8_t* bytes, std::ptrdiff_t size) const;

  platform::File& input_;
  const bool ahead_;
  const uint8_t end_;
  const std::size_t size_;
  PageBuffer buffers_[BUFFERS];
  int next_ = 0;          ///< the buffer the next block is read into
  bool reading_ = false;  ///< a read into buffers_[next_] is under way
  // The result of that read, and whether a read may follow it: written by
  // the worker's job, read after its wait.
  std::ptrdiff_t read_size_ = 0;
  bool read_on_ = false;
  /// The worker the reads ahead run on: own_worker_, or the caller's.
  std::optional<platform::Worker>* const worker_;
  std::optional<platform::Worker> own_worker_;  ///< last: it ends, after its last job, first
};

}  // namespace mojiyose
