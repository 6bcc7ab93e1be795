#include "textio/span_writer.h"

#include <cstring>

namespace mojiyose {

// Every batch of a whole block read is large enough to start the writing thread.
static_assert(BackgroundWriter::THREAD_MIN <= SpanWriter::READ_SIZE / 2);

SpanWriter::SpanWriter(platform::File file) : OutputSink(&overflow), file_(std::move(file)) {
  use_batch();
}

SpanWriter::SpanWriter(std::string& memory) : OutputSink(&overflow), memory_(&memory) {
  use_batch();
}

void SpanWriter::overflow(OutputSink& sink, std::size_t) {
  // Sending before the bytes are written leaves room for a whole batch.
  static_cast<SpanWriter&>(sink).send();
}

bool SpanWriter::send() {
  const platform::ByteSpan* spans = this->spans();
  const std::size_t count = span_count();
  if (count == 0 || failed_) {
    // Nothing to write (once a write has failed nothing more is written). As
    // after any send, the write before is done on return: the caller may then
    // reuse what that write referred to.
    if (!background_.wait()) failed_ = true;
    clear();
    return !failed_;
  }
  if (memory_ != nullptr) {
    for (std::size_t k = 0; k < count; ++k) {
      memory_->append(static_cast<const char*>(spans[k].data), spans[k].size);
    }
  } else if (!background_.start(spans, count)) {
    failed_ = true;
  }
  // The other batch was the write before, which `start` waited for.
  filling_ ^= 1;
  use_batch();
  return !failed_;
}

bool SpanWriter::flush() {
  send();
  if (!background_.wait()) failed_ = true;
  return !failed_;
}

platform::File SpanWriter::release_file() {
  background_.wait();
  failed_ = true;  // nothing more is written, to the file or anywhere
  return std::move(file_);
}

}  // namespace mojiyose
