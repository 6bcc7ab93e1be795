#include "textio/span_writer.h"

#include <cstring>

namespace mojiyose {

// Every batch of a whole block read is large enough to start the writing thread.
static_assert(BackgroundWriter::THREAD_MIN <= SpanWriter::READ_SIZE / 2);

SpanWriter::SpanWriter(platform::File file) : file_(std::move(file)) {
  for (Batch& b : batches_) b.spans.reserve(MAX_SPANS);
}

SpanWriter::SpanWriter(std::string& memory) : memory_(&memory) {
  for (Batch& b : batches_) b.spans.reserve(MAX_SPANS);
}

void SpanWriter::reference(const uint8_t* bytes, std::size_t n) {
  if (n < MIN_REFERENCE) {
    copy(bytes, n);
    return;
  }
  Batch* b = &batches_[filling_];
  if (b->spans.size() == MAX_SPANS) {
    send();
    b = &batches_[filling_];
  }
  b->spans.push_back({bytes, n});
}

void SpanWriter::copy(const uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const std::size_t take = n < OWN_SIZE ? n : OWN_SIZE;
    std::memcpy(room(take), bytes, take);
    commit(take);
    bytes += take;
    n -= take;
  }
}

uint8_t* SpanWriter::room(std::size_t n) {
  // Sending here, before the bytes are written, leaves `commit` room for a span.
  const Batch& b = batches_[filling_];
  if (b.own_used + n > OWN_SIZE || b.spans.size() == MAX_SPANS) send();
  Batch& now = batches_[filling_];
  return now.own.get() + now.own_used;
}

void SpanWriter::commit(std::size_t n) {
  if (n == 0) return;
  Batch& b = batches_[filling_];
  uint8_t* at = b.own.get() + b.own_used;
  b.own_used += n;
  if (!b.spans.empty()) {
    platform::ByteSpan& last = b.spans.back();
    if (static_cast<const uint8_t*>(last.data) + last.size == at) {
      last.size += n;
      return;
    }
  }
  b.spans.push_back({at, n});
}

void SpanWriter::take_over(SpanWriter& other) {
  Batch& from = other.batches_[other.filling_];
  for (const platform::ByteSpan& span : from.spans) {
    if (batches_[filling_].spans.size() == MAX_SPANS) send();
    batches_[filling_].spans.push_back(span);
  }
  // The spans may refer to `other`'s own buffer until this writer has written
  // them, so `other` goes on in its other batch (which no write refers to, by
  // the two-buffer rule of its caller).
  from.spans.clear();
  other.filling_ ^= 1;
  other.batches_[other.filling_].clear();
}

void SpanWriter::discard() {
  background_.wait();
  batches_[filling_].clear();
  failed_ = sent_ = false;
}

bool SpanWriter::send() {
  sent_ = true;
  Batch& full = batches_[filling_];
  if (full.spans.empty() || failed_) {
    // Nothing to write (once a write has failed nothing more is written). As
    // after any send, the write before is done on return: the caller may then
    // reuse what that write referred to.
    if (!background_.wait()) failed_ = true;
    full.clear();
    return !failed_;
  }
  if (memory_ != nullptr) {
    for (const platform::ByteSpan& span : full.spans) {
      memory_->append(static_cast<const char*>(span.data), span.size);
    }
  } else if (!background_.start(full.spans.data(), full.spans.size())) {
    failed_ = true;
  }
  // The other batch was the write before, which `start` waited for.
  filling_ ^= 1;
  batches_[filling_].clear();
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
