#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
///
/// A batch started while the one before is still being written is queued
/// behind it, so that the thread goes on to it at once rather than waiting to
/// be handed it. `start` returns once all but the last `depth - 1` batches
/// handed over before are written: with a depth of 1, once the one before is
/// written; with 2, the caller may fill a third batch while the one before is
/// still queued, so that the caller and the thread each go on while the other
/// takes longer over a batch.
class BackgroundWriter {
 public:
  /// The most batches that may be handed over and not yet written when
  /// `start` returns, the one it was given included.
  static constexpr int DEPTH_MAX = 2;

  /// The smallest batch that starts the thread: half a block read by the
  /// command, the least a whole block converts to (a character that becomes
  /// one byte was two), so that every batch of a file of more than one block
  /// but the first is written on the thread.
  static constexpr std::size_t THREAD_MIN = 256 * 1024;

  /// Writes to `file`, which must outlive this object; on a thread of its
  /// own only where `thread_pays` (the process may run on more than one
  /// processor: the command's thread plan says), with up to `depth` batches
  /// (1 to DEPTH_MAX) under way when `start` returns.
  BackgroundWriter(platform::File& file, bool thread_pays, int depth = 1);

  /// Waits until at most `depth - 1` of the batches before are still to be
  /// written, then starts writing the `count` spans at `spans`, which (and
  /// their bytes) must stay as they are until the `depth`-th `start` after
  /// this one returns, or `wait` does. False once a write before has failed.
  bool start(const platform::ByteSpan* spans, std::size_t count);
  /// Waits until the write under way is done. False once any write has failed.
  bool wait();

 private:
  platform::File& file_;
  /// More than one usable processor: a thread can write while the caller converts.
  const bool thread_pays_;
  const uint64_t depth_;
  bool large_before_ = false;  ///< a batch of THREAD_MIN bytes or more was written
  /// A batch of spans to write.
  struct Batch {
    const platform::ByteSpan* spans;
    std::size_t count;
  };
  /// The worker's job: writes `batch`, then each batch queued behind it.
  void write_batches(Batch batch);

  // Between the owner and the worker's job, guarded by lock_: the batches
  // queued behind the one being written (`queued_count_` of them from
  // `queued_first_`, in a ring), whether a job is writing, how many batches
  // were handed over and how many are written, and whether a write failed.
  // `written_` and `failed_` change under the lock and are signalled by
  // `written_changed_`.
  std::mutex lock_;
  std::condition_variable written_changed_;
  Batch queued_[DEPTH_MAX] = {};
  int queued_first_ = 0;
  int queued_count_ = 0;
  bool writing_ = false;
  uint64_t handed_ = 0;
  uint64_t written_ = 0;
  bool failed_ = false;
  static constexpr uint64_t NONE = ~uint64_t{0};
  /// The number (counted from 0, as `handed_` counts) of the first batch the
  /// thread failed to write; NONE while none has failed.
  uint64_t first_failed_ = NONE;
  /// None for a writer of no file (which writes nothing), and
  /// until the second batch of THREAD_MIN bytes. Last: it ends, after its last
  /// job, first.
  std::optional<platform::Worker> worker_;
};

}  // namespace mojiyose
