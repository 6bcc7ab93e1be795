#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/platform.h"
#include "textio/page_buffer.h"

namespace mojiyose {

/// Gathers output bytes and writes them with as few calls as it can. Long spans
/// of the caller's buffer are written from where they lie, without a copy; short
/// ones and newly made bytes go into a buffer of the writer's own. The writes
/// run on a thread of their own while the caller goes on (see `send`).
class SpanWriter {
 public:
  /// The most bytes `room` hands out at once.
  static constexpr std::size_t OWN_SIZE = 1 << 20;
  /// Spans shorter than this are copied rather than written from where they lie.
  static constexpr std::size_t MIN_REFERENCE = 512;
  /// The most spans one write takes.
  static constexpr std::size_t MAX_SPANS = 4096;

  explicit SpanWriter(platform::File file);

  /// Adds `n` bytes at `bytes`, which must stay as they are until the second
  /// `send` from now returns, or `flush` does.
  void reference(const uint8_t* bytes, std::size_t n);
  /// Adds `n` bytes, copied.
  void copy(const uint8_t* bytes, std::size_t n);
  /// Room for `n` bytes (at most OWN_SIZE) at the end of the output; `commit`
  /// says how many were written there.
  uint8_t* room(std::size_t n);
  void commit(std::size_t n);

  /// Starts writing everything added and returns at once (after the write
  /// before is done): the write goes on while the caller converts what comes
  /// next. False once any write has failed.
  bool send();
  /// Writes everything added and waits until it is written. False once any
  /// write has failed.
  bool flush();

  /// Moves what `other` gathered (it has never sent) to the end of what this
  /// writer gathers. `other` must stay as it is until the second `send` of this
  /// writer from now returns, or its `flush` does; it gathers on meanwhile.
  void take_over(SpanWriter& other);
  /// Forgets what was gathered since the last send. For a writer that has never
  /// sent: `sent` says whether it has.
  void discard();
  bool sent() const { return sent_; }
  /// How long the last write that is done took, in seconds (0 before any).
  double last_write_seconds() { return background_.last_write_seconds(); }

  platform::File& file() { return file_; }

 private:
  /// What one write takes: the spans, and the own buffer that holds some of them.
  struct Batch {
    std::vector<platform::ByteSpan> spans;
    PageBuffer own{OWN_SIZE};
    std::size_t own_used = 0;

    void clear() {
      spans.clear();
      own_used = 0;
    }
  };

  platform::File file_;
  Batch batches_[2];  ///< one being filled while the other is written
  int filling_ = 0;
  bool failed_ = false;
  bool sent_ = false;
  platform::BackgroundWriter background_{file_};  ///< last: it ends first
};

/// Writes many small pieces to a SpanWriter without a call for each: bytes go
/// straight into the writer's own buffer, and long spans are passed on to be
/// written from where they lie. What it holds reaches the writer at `close`.
class SpanCursor {
 public:
  explicit SpanCursor(SpanWriter& out) : out_(out) {}
  SpanCursor(const SpanCursor&) = delete;
  SpanCursor& operator=(const SpanCursor&) = delete;
  ~SpanCursor() { close(); }

  void span(const uint8_t* bytes, std::size_t n) {
    if (n >= SpanWriter::MIN_REFERENCE) {
      close();
      out_.reference(bytes, n);
      return;
    }
    reserve(n);
    std::memcpy(at_, bytes, n);
    at_ += n;
  }
  void byte(uint8_t b) {
    reserve(1);
    *at_++ = b;
  }
  /// A two-byte code, high byte first.
  void code(uint16_t c) {
    reserve(2);
    at_[0] = static_cast<uint8_t>(c >> 8);
    at_[1] = static_cast<uint8_t>(c);
    at_ += 2;
  }
  /// Room for `n` bytes (at most 4096) at the cursor, to write there directly and
  /// then `advance_to` the end of what was written.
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
  static constexpr std::size_t CHUNK = 16 * 1024;

  void reserve(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) >= n) return;
    close();
    base_ = at_ = out_.room(CHUNK);
    limit_ = base_ + CHUNK;
  }

  SpanWriter& out_;
  uint8_t* base_ = nullptr;
  uint8_t* at_ = nullptr;
  uint8_t* limit_ = nullptr;
};

}  // namespace mojiyose
