#include "textio/background_writer.h"

namespace mojiyose {

BackgroundWriter::BackgroundWriter(platform::File& file, bool thread_pays)
    : file_(file), thread_pays_(thread_pays) {}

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
  if (worker_) worker_->wait();
  const bool failed_before = failed_;
  if (!worker_) {
    if (!file_.write_all(spans, count)) failed_ = true;
    return !failed_before;
  }
  spans_ = spans;
  count_ = count;
  worker_->start([this] {
    if (!file_.write_all(spans_, count_)) failed_ = true;
  });
  return !failed_before;
}

bool BackgroundWriter::wait() {
  if (worker_) worker_->wait();
  return !failed_;
}

}  // namespace mojiyose
