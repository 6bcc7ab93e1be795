#pragma once

#include <cstddef>
#include <optional>

#include "platform/file.h"
#include "platform/thread.h"

namespace mojiyose {

/// Writes batches of spans to a file on a worker thread (platform::Worker), so
/// that the caller reads and converts the next block meanwhile; one write is
/// under way at a time. Where there is no file to write, where the process may
/// run on one processor only, or until the second batch of THREAD_MIN bytes or
/// more comes, a batch is written at once, on the caller's thread: the thread
/// is started only when it pays.
class BackgroundWriter {
 public:
  /// The smallest batch that starts the thread: half a block read by the
  /// command, the least a whole block converts to (a character that becomes
  /// one byte was two), so that every batch of a file of more than one block
  /// but the first is written on the thread.
  static constexpr std::size_t THREAD_MIN = 256 * 1024;

  /// Writes to `file`, which must outlive this object; on a thread of its
  /// own only where `thread_pays` (the process may run on more than one
  /// processor: the command's thread plan says).
  BackgroundWriter(platform::File& file, bool thread_pays);

  /// Waits for the write before, then starts writing the `count` spans at
  /// `spans`, which (and their bytes) must stay as they are until the next
  /// `start` or `wait` returns. False once a write before has failed.
  bool start(const platform::ByteSpan* spans, std::size_t count);
  /// Waits until the write under way is done. False once any write has failed.
  bool wait();

 private:
  platform::File& file_;
  /// More than one usable processor: a thread can write while the caller converts.
  const bool thread_pays_;
  bool large_before_ = false;  ///< a batch of THREAD_MIN bytes or more was written
  // The batch under way, and whether any write failed: written by the worker's
  // job, read by the owner only after the worker's wait.
  const platform::ByteSpan* spans_ = nullptr;
  std::size_t count_ = 0;
  bool failed_ = false;
  /// None for a writer of no file (which writes nothing), and
  /// until the second batch of THREAD_MIN bytes. Last: it ends, after its last
  /// job, first.
  std::optional<platform::Worker> worker_;
};

}  // namespace mojiyose
