#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file.h"
#include "textio/background_writer.h"
#include "textio/page_buffer.h"

namespace mojiyose {

/// Gathers output bytes into batches and writes each batch with one call.
///
/// A batch is a list of spans: long spans of the caller's memory are referred
/// to where they lie, without a copy; short ones and bytes made by the caller
/// go into the batch's own buffer. There are two batches: one is filled while
/// the other is written on a thread of its own (BackgroundWriter).
/// Hence the two-buffer rule (doc/design.md): bytes referred to must stay as
/// they are until the second `send` after they were added returns, or `flush`
/// does; a caller that reads through BlockReader, and sends once after each
/// block, keeps it.
class SpanWriter {
 public:
  /// The size of each batch's own buffer: the most bytes `room` hands out at once.
  static constexpr std::size_t OWN_SIZE = 1 << 20;
  /// The block size to read in: a block of it converts to at most OWN_SIZE
  /// bytes (a byte becomes two at most), so that its result goes out in one
  /// batch while the next block is read and converted.
  static constexpr std::size_t READ_SIZE = OWN_SIZE / 2;
  /// Spans shorter than this are copied rather than referred to.
  static constexpr std::size_t MIN_REFERENCE = 512;
  /// The most spans one batch holds.
  static constexpr std::size_t MAX_SPANS = 4096;

  /// Writes to `file`. A writer of no file (one not open) writes nothing: it
  /// only gathers, for `take_over`.
  explicit SpanWriter(platform::File file);
  /// Writes to `memory`, appending, at once and on the caller's thread (for
  /// tests and tools that want the bytes without a file). `memory` must
  /// outlive the writer.
  explicit SpanWriter(std::string& memory);

  /// Gives a writer made without a file (and with nothing sent yet) the file
  /// to write to: its buffers can be had before the file is opened.
  void attach(platform::File file) { file_ = std::move(file); }

  /// Adds `n` bytes at `bytes`, which must stay as they are until the second
  /// `send` from now returns, or `flush` does (the two-buffer rule).
  void reference(const uint8_t* bytes, std::size_t n);
  /// Adds `n` bytes, copied.
  void copy(const uint8_t* bytes, std::size_t n);
  /// Room for `n` bytes (at most OWN_SIZE) at the end of the output; `commit`
  /// says how many were written there.
  uint8_t* room(std::size_t n);
  void commit(std::size_t n);

  /// Ends the batch being filled and starts writing it, and returns at once
  /// (after the write of the batch before is done): the write goes on while the
  /// caller converts what comes next. False once any write has failed.
  bool send();
  /// Writes everything added and waits until it is written. False once any
  /// write has failed.
  bool flush();

  /// Moves the spans `other` gathered (it has never sent) to the end of this
  /// writer's batch. They may refer to `other`'s own buffer, so `other` must
  /// stay as it is until the second `send` of this writer from now returns, or
  /// its `flush` does; it goes on gathering in its other batch meanwhile.
  void take_over(SpanWriter& other);
  /// Forgets what was gathered since the last send, and that it ever sent.
  void discard();
  /// Whether `send` was called since the writer was made or discarded: a
  /// writer whose output is to be taken over must not have sent any of it.
  bool sent() const { return sent_; }
  /// Whether the write before was still under way at the last `send`
  /// (BackgroundWriter::was_busy): the file, not the caller, sets the pace.
  bool writer_was_busy() const { return background_.was_busy(); }

  /// The file, still owned by the writer. Prefer `release_file`.
  platform::File& file() { return file_; }
  /// Waits until the write under way is done and hands the file over. What
  /// was gathered and not sent is not written (`flush` first). The writer
  /// writes nothing after this: `send` and `flush` return false.
  platform::File release_file();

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
  std::string* memory_ = nullptr;  ///< if not null, the sink instead of `file_`
  Batch batches_[2];               ///< one being filled while the other is written
  int filling_ = 0;
  bool failed_ = false;
  bool sent_ = false;
  BackgroundWriter background_{file_};  ///< last: it ends first
};

/// Adds many short runs of bytes to a SpanWriter without a call for each: it
/// takes room in the writer's own buffer CHUNK bytes at a time and writes
/// there; long spans are referred to. What it wrote is committed to the writer
/// at `close`, and before any span it refers to, so that the order is kept.
class SpanCursor {
 public:
  /// The room taken from the writer at once, and the most `reserve_at` gives.
  static constexpr std::size_t CHUNK = 16 * 1024;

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

  SpanWriter& out_;
  uint8_t* base_ = nullptr;
  uint8_t* at_ = nullptr;
  uint8_t* limit_ = nullptr;
};

}  // namespace mojiyose
