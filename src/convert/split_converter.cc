#include "convert/split_converter.h"

#include <cstring>
#include <system_error>

#include "platform/platform.h"

namespace mojiyose {
namespace {

/// The largest block split: its second part, at most half of it, must fit in
/// the side writer's own buffer and spans, so that the side writer never sends.
constexpr std::size_t SPLIT_MAX = SpanWriter::OWN_SIZE / 2;
static_assert(2 * (SPLIT_MAX / 2) + 64 * 1024 <= SpanWriter::OWN_SIZE &&
                  2 * (SPLIT_MAX / 2) / SpanWriter::MIN_REFERENCE + 64 <= SpanWriter::MAX_SPANS,
              "the second part of a block fits in one batch of the side writer");

}  // namespace

SplitConverter::SplitConverter() {
  const platform::SignalsBlocked quiet;  // the helper takes no signals
  try {
    helper_ = std::thread([this] { help(); });
  } catch (const std::system_error&) {
    // No helper: every block is converted on this thread.
  }
}

SplitConverter::~SplitConverter() {
  if (!helper_.joinable()) return;
  {
    const std::lock_guard<std::mutex> held(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  helper_.join();
}

void SplitConverter::help() {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    changed_.wait(held, [this] { return job_ != nullptr || closing_; });
    if (job_ == nullptr) return;
    held.unlock();
    converters_[1 - current_].convert(job_, job_size_, side_);
    held.lock();
    job_ = nullptr;
    changed_.notify_all();
  }
}

void SplitConverter::convert(const uint8_t* text, std::size_t n, SpanWriter& out) {
  TextConverter& first = converters_[current_];
  const void* lf = nullptr;
  if (helper_.joinable() && n >= SPLIT_MIN && n <= SPLIT_MAX && !first.ended()) {
    lf = std::memchr(text + n / 2, '\n', n - n / 2 - 1);
  }
  if (lf == nullptr) {
    first.convert(text, n, out);
    pieces_ += first.take_pieces();
    return;
  }
  // The second part, from the byte after the LF, goes to the helper.
  const std::size_t split = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - text) + 1;
  TextConverter& second = converters_[1 - current_];
  second = TextConverter();
  {
    const std::lock_guard<std::mutex> held(lock_);
    job_ = text + split;
    job_size_ = n - split;
  }
  changed_.notify_all();
  first.convert(text, split, out);
  pieces_ += first.take_pieces();
  {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [this] { return job_ == nullptr; });
  }
  if (first.fresh() && !side_.sent()) {
    // The first part ends where the text goes on as if it started there: the
    // second part stands as converted, and its converter goes on.
    out.take_over(side_);
    pieces_ += second.take_pieces();
    current_ = 1 - current_;
    return;
  }
  side_.discard();
  if (!first.ended()) {
    first.convert(text + split, n - split, out);
    pieces_ += first.take_pieces();
  }
}

uint64_t SplitConverter::take_pieces() {
  const uint64_t fresh = pieces_ + converters_[current_].take_pieces();
  pieces_ = 0;
  return fresh;
}

}  // namespace mojiyose
