#include "textio/span_writer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace mojiyose {

SpanWriter::SpanWriter(platform::File file) : file_(std::move(file)), own_(OWN_SIZE) {
  spans_.reserve(MAX_SPANS);
}

void SpanWriter::reference(const uint8_t* bytes, std::size_t n) {
  if (n < MIN_REFERENCE) {
    copy(bytes, n);
    return;
  }
  if (spans_.size() == MAX_SPANS) flush();
  spans_.push_back({bytes, n});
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
  // Flushing here, before the bytes are written, leaves `commit` room for a span.
  if (own_used_ + n > OWN_SIZE || spans_.size() == MAX_SPANS) flush();
  return own_.get() + own_used_;
}

void SpanWriter::commit(std::size_t n) {
  if (n == 0) return;
  uint8_t* at = own_.get() + own_used_;
  own_used_ += n;
  if (!spans_.empty()) {
    platform::ByteSpan& last = spans_.back();
    if (static_cast<const uint8_t*>(last.data) + last.size == at) {
      last.size += n;
      return;
    }
  }
  spans_.push_back({at, n});
}

bool SpanWriter::flush() {
  if (!failed_ && !spans_.empty() && !file_.write_all(spans_.data(), spans_.size())) {
    failed_ = true;
  }
  spans_.clear();
  own_used_ = 0;
  return !failed_;
}

}  // namespace mojiyose
