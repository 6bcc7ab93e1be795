#include "convert/split_converter.h"

#include <cstring>

#include "platform/platform.h"

namespace mojiyose {
namespace {

/// The largest block split: a part after the first, half of it at most, must
/// fit in the side writer's own buffer and spans, so that a side writer never
/// sends.
constexpr std::size_t SPLIT_MAX = SpanWriter::OWN_SIZE / 2;
static_assert(2 * (SPLIT_MAX / 2) + 64 * 1024 <= SpanWriter::OWN_SIZE &&
                  2 * (SPLIT_MAX / 2) / SpanWriter::MIN_REFERENCE + 64 <= SpanWriter::MAX_SPANS,
              "a part after the first fits in one batch of a side writer");

}  // namespace

SplitConverter::SplitConverter(When when, int parts) : when_(when) {
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  const int asked = parts > 0 ? parts : processors;
  const int wanted = asked < 2 ? 1 : asked > MAX_PARTS ? MAX_PARTS : asked;
  for (int k = 0; k + 1 < wanted; ++k) {
    Helper& h = helpers_[k];
    h.side = std::make_unique<SpanWriter>(platform::File());
    if (!platform::start_quiet_thread(h.thread, [this, &h] { help(h); })) break;  // fewer parts
    parts_ = k + 2;
  }
}

SplitConverter::~SplitConverter() {
  {
    const std::lock_guard<std::mutex> held(lock_);
    closing_ = true;
  }
  changed_.notify_all();
  for (Helper& h : helpers_) {
    if (h.thread.joinable()) h.thread.join();
  }
}

void SplitConverter::help(Helper& h) {
  std::unique_lock<std::mutex> held(lock_);
  for (;;) {
    changed_.wait(held, [&] { return h.job != nullptr || closing_; });
    if (h.job == nullptr) return;
    held.unlock();
    h.converter->convert(h.job, h.size, *h.side);
    held.lock();
    h.job = nullptr;
    changed_.notify_all();
  }
}

void SplitConverter::convert(const uint8_t* text, std::size_t n, SpanWriter& out) {
  TextConverter& first = converters_[current_];
  // Where the parts start: after the first LF from each share of the block on.
  std::size_t starts[MAX_PARTS + 1] = {0};
  int parts = 1;
  const bool pays = when_ == When::Always || split_for_ > 0;
  if (parts_ > 1 && pays && n >= SPLIT_MIN && n <= SPLIT_MAX && !first.ended()) {
    if (split_for_ > 0) --split_for_;
    for (int k = 1; k < parts_; ++k) {
      std::size_t from = n / static_cast<std::size_t>(parts_) * static_cast<std::size_t>(k);
      if (from < starts[parts - 1]) from = starts[parts - 1];  // after a long line
      if (from + 1 >= n) break;
      // A LF before the block's last byte, so that no part is empty.
      const void* lf = std::memchr(text + from, '\n', n - from - 1);
      if (lf == nullptr) break;
      starts[parts++] = static_cast<std::size_t>(static_cast<const uint8_t*>(lf) - text) + 1;
    }
  }
  starts[parts] = n;
  if (parts == 1) {
    const auto begin = std::chrono::steady_clock::now();
    first.convert(text, n, out);
    pieces_ += first.take_pieces();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
    if (parts_ > 1 && took.count() > 2 * out.last_write_seconds()) split_for_ = SPLIT_RUN;
    return;
  }
  // Each part after the first goes to a helper, with a converter of its own.
  {
    const std::lock_guard<std::mutex> held(lock_);
    for (int k = 1; k < parts; ++k) {
      Helper& h = helpers_[k - 1];
      TextConverter& c = converters_[(current_ + k) % MAX_PARTS];
      c = TextConverter();
      h.converter = &c;
      h.job = text + starts[k];
      h.size = starts[k + 1] - starts[k];
    }
  }
  changed_.notify_all();
  first.convert(text, starts[1], out);
  pieces_ += first.take_pieces();
  {
    std::unique_lock<std::mutex> held(lock_);
    changed_.wait(held, [&] {
      for (int k = 1; k < parts; ++k) {
        if (helpers_[k - 1].job != nullptr) return false;
      }
      return true;
    });
  }
  // The parts in order: each stands as converted while the one before ends
  // where the text goes on as if it started there.
  TextConverter* last = &first;
  int k = 1;
  for (; k < parts; ++k) {
    Helper& h = helpers_[k - 1];
    if (!last->fresh() || h.side->sent()) break;
    out.take_over(*h.side);
    last = h.converter;
    pieces_ += last->take_pieces();
    current_ = (current_ + 1) % MAX_PARTS;
  }
  if (k == parts) return;
  for (int j = k; j < parts; ++j) helpers_[j - 1].side->discard();
  if (!last->ended()) {
    last->convert(text + starts[k], n - starts[k], out);
    pieces_ += last->take_pieces();
  }
}

uint64_t SplitConverter::take_pieces() {
  const uint64_t fresh = pieces_ + converters_[current_].take_pieces();
  pieces_ = 0;
  return fresh;
}

}  // namespace mojiyose
