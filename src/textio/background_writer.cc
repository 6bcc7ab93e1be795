#include "textio/background_writer.h"

namespace mojiyose {

BackgroundWriter::BackgroundWriter(platform::File& file) : file_(file) {
  if (file.is_open()) worker_.emplace();
}

bool BackgroundWriter::start(const platform::ByteSpan* spans, std::size_t count) {
  if (!worker_) {
    const bool failed_before = failed_;
    if (!file_.write_all(spans, count)) failed_ = true;
    return !failed_before;
  }
  worker_->wait();
  const bool failed_before = failed_;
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
