#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/byte_span.h"

namespace mojiyose {

/// Where the converters put their output (doc/design.md, "output sink"): a
/// list of spans, long spans of the text referred to where they lie and the
/// rest written into the sink's own buffer, in storage given by the owner. It
/// holds no file and starts no thread; what becomes of the spans is the
/// owner's (the command writes them to a file, the library copies them into
/// the caller's buffer).
///
/// Where the storage has no room for what comes next, the sink calls its
/// owner's `overflow`, which must empty the sink or give it new storage. (The
/// owner's functions are pointers rather than virtual functions: the sink is
/// a plain structure, with no vtable.)
class OutputSink {
 public:
  /// Spans shorter than this are copied rather than referred to.
  static constexpr std::size_t MIN_REFERENCE = 512;

  /// Adds `n` bytes at `bytes`, which must stay as they are for as long as the
  /// owner says (the command: the two-buffer rule of SpanWriter).
  void reference(const uint8_t* bytes, std::size_t n) {
    if (n < MIN_REFERENCE || copy_all_) {
      copy(bytes, n);
      return;
    }
    if (count_ == span_capacity_) overflow_(*this, 0);
    spans_[count_++] = {bytes, n};
  }
  /// While `on`, `reference` copies whatever the size: the bytes given would
  /// not stay as they are for as long as the owner says (the library's held
  /// bytes, whose buffer the next window fills again).
  void copy_references(bool on) { copy_all_ = on; }
  /// Adds `n` bytes, copied.
  void copy(const uint8_t* bytes, std::size_t n) {
    while (n > 0) {
      const std::size_t take = n < own_capacity_ ? n : own_capacity_;
      std::memcpy(room(take), bytes, take);
      commit(take);
      bytes += take;
      n -= take;
    }
  }
  /// Room for `n` bytes (at most `own_capacity`) at the end of the output;
  /// `commit` says how many were written there.
  uint8_t* room(std::size_t n) {
    if (own_capacity_ - own_used_ < n || count_ == span_capacity_) overflow_(*this, n);
    return own_ + own_used_;
  }
  void commit(std::size_t n) {
    if (n == 0) return;
    uint8_t* at = own_ + own_used_;
    own_used_ += n;
    if (count_ > 0) {
      platform::ByteSpan& last = spans_[count_ - 1];
      if (static_cast<const uint8_t*>(last.data) + last.size == at) {
        last.size += n;
        return;
      }
    }
    spans_[count_++] = {at, n};
  }

  /// Adds the span of `n` bytes at `bytes` as it is, whatever its size.
  void append_span(const uint8_t* bytes, std::size_t n) {
    if (count_ == span_capacity_) overflow_(*this, 0);
    spans_[count_++] = {bytes, n};
  }
  /// Moves the spans `other` gathered to the end of this sink's, and tells
  /// `other` they were taken (`taken`). They may refer to `other`'s own buffer:
  /// its owner keeps that as it is for as long as this sink's owner needs.
  void take_over(OutputSink& other) {
    for (std::size_t k = 0; k < other.count_; ++k) {
      append_span(static_cast<const uint8_t*>(other.spans_[k].data), other.spans_[k].size);
    }
    other.taken_(other);
  }

  /// The spans added since the sink was last emptied, in order.
  const platform::ByteSpan* spans() const { return spans_; }
  std::size_t span_count() const { return count_; }
  std::size_t own_capacity() const { return own_capacity_; }
  /// Forgets the spans (the storage is used again from its start).
  void clear() {
    count_ = 0;
    own_used_ = 0;
  }

 protected:
  /// Called where the storage has no room for one more span, or for `room`
  /// more own bytes: on return it must have room for both.
  using Overflow = void (*)(OutputSink& sink, std::size_t room);
  /// Called where another sink took this one's spans over: empties the sink
  /// (a sink whose own bytes must outlive that gives itself other storage).
  using Taken = void (*)(OutputSink& sink);

  explicit OutputSink(Overflow overflow, Taken taken = &OutputSink::clear_taken)
      : overflow_(overflow), taken_(taken) {}
  ~OutputSink() = default;
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  /// Takes `spans` (room for `span_capacity` of them, at least 1) and `own`
  /// (`own_capacity` bytes) as the storage from now on, empty.
  void use(platform::ByteSpan* spans, std::size_t span_capacity, uint8_t* own,
           std::size_t own_capacity) {
    spans_ = spans;
    span_capacity_ = span_capacity;
    own_ = own;
    own_capacity_ = own_capacity;
    clear();
  }
  static void clear_taken(OutputSink& sink) { sink.clear(); }

 private:
  Overflow overflow_;
  Taken taken_;
  platform::ByteSpan* spans_ = nullptr;
  std::size_t count_ = 0;
  std::size_t span_capacity_ = 0;
  uint8_t* own_ = nullptr;
  std::size_t own_used_ = 0;
  std::size_t own_capacity_ = 0;
  bool copy_all_ = false;
};

/// Adds many short runs of bytes to an OutputSink without a call for each: it
/// takes room in the sink's own buffer CHUNK bytes at a time and writes there;
/// long spans are referred to. What it wrote is committed to the sink at
/// `close`, and before any span it refers to, so that the order is kept.
class SpanCursor {
 public:
  /// The room taken from the sink at once, and the most `reserve_at` gives.
  static constexpr std::size_t CHUNK = 16 * 1024;

  explicit SpanCursor(OutputSink& out) : out_(out) {}
  SpanCursor(const SpanCursor&) = delete;
  SpanCursor& operator=(const SpanCursor&) = delete;
  ~SpanCursor() { close(); }

  void span(const uint8_t* bytes, std::size_t n) {
    if (n >= OutputSink::MIN_REFERENCE) {
      close();
      out_.reference(bytes, n);
      return;
    }
    reserve(n);
    std::memcpy(at_, bytes, n);
    at_ += n;
  }
  /// Room for `n` bytes (at most CHUNK) at the cursor, to write there directly
  /// and then `advance_to` the end of what was written.
  uint8_t* reserve_at(std::size_t n) {
    reserve(n);
    return at_;
  }
  void advance_to(uint8_t* end) { at_ = end; }

  void close() {
    if (base_ != nullptr) out_.commit(static_cast<std::size_t>(at_ - base_));
    base_ = at_ = limit_ = nullptr;
  }

 private:
  void reserve(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) >= n) return;
    close();
    base_ = at_ = out_.room(CHUNK);
    limit_ = base_ + CHUNK;
  }

  OutputSink& out_;
  uint8_t* base_ = nullptr;
  uint8_t* at_ = nullptr;
  uint8_t* limit_ = nullptr;
};

}  // namespace mojiyose
