#include "textio/background_writer.h"

namespace mojiyose {

BackgroundWriter::BackgroundWriter(platform::File& file, bool thread_pays, int depth)
    : file_(file),
      thread_pays_(thread_pays),
      depth_(static_cast<uint64_t>(depth < 1           ? 1
                                   : depth > DEPTH_MAX ? DEPTH_MAX
                                                       : depth)) {}

bool BackgroundWriter::start(const platform::ByteSpan* spans, std::size_t count) {
  if (!worker_ && thread_pays_ && file_.is_open()) {
    std::size_t bytes = 0;
    for (std::size_t k = 0; k < count && bytes < THREAD_MIN; ++k) bytes += spans[k].size;
    // The thread starts with the second large batch: a file whose output is
    // small, or fits in one batch, is written without one.
    if (bytes >= THREAD_MIN) {
      if (large_before_) worker_.emplace();
      large_before_ = true;
    }
  }
  if (!worker_) {
    const bool failed_before = failed_;
    if (!file_.write_all(spans, count)) failed_ = true;
    return !failed_before;
  }
  std::unique_lock<std::mutex> held(lock_);
  const bool failed_before = failed_;
  const uint64_t index = handed_++;
  if (writing_) {
    // The job goes on to it when the writes under way and queued end. There
    // is room: at most `depth` batches were still to be written when the
    // last `start` returned, one of them the one being written.
    queued_[(queued_first_ + queued_count_) % DEPTH_MAX] = Batch{spans, count};
    ++queued_count_;
  } else {
    writing_ = true;
    held.unlock();
    // The job before has ended its loop; the worker may still be returning from it.
    worker_->start([this, batch = Batch{spans, count}] { write_batches(batch); });
    held.lock();
  }
  // All but the last depth batches are written (the caller may reuse what
  // they referred to); those may be under way.
  written_changed_.wait(held, [this] { return written_ + depth_ >= handed_; });
  // A write before this one that has failed by now is told of, so that a
  // failure ends the run as soon as it did with one batch under way: by the
  // second `start` after the failed batch at the latest.
  return !failed_before && !(first_failed_ < index);
}

void BackgroundWriter::write_batches(Batch batch) {
  for (;;) {
    const bool written = file_.write_all(batch.spans, batch.count);
    std::lock_guard<std::mutex> held(lock_);
    if (!written) {
      failed_ = true;
      // The batches are written in the order handed over: this is batch `written_`.
      if (first_failed_ == NONE) first_failed_ = written_;
    }
    ++written_;
    written_changed_.notify_all();
    if (queued_count_ == 0) {
      writing_ = false;
      return;
    }
    batch = queued_[queued_first_];
    queued_first_ = (queued_first_ + 1) % DEPTH_MAX;
    --queued_count_;
  }
}

bool BackgroundWriter::wait() {
  if (!worker_) return !failed_;
  {
    std::unique_lock<std::mutex> held(lock_);
    written_changed_.wait(held, [this] { return written_ == handed_; });
  }
  // The job has returned, so that nothing of it runs on.
  worker_->wait();
  const std::lock_guard<std::mutex> held(lock_);
  return !failed_;
}

}  // namespace mojiyose
