#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/output_sink.h"
#include "platform/file.h"
#include "platform/page_buffer.h"
#include "textio/background_writer.h"

namespace mojiyose {

/// The command's output: an OutputSink whose batches are written to a file,
/// each with one call.
///
/// A batch is a list of spans: long spans of the caller's memory are referred
/// to where they lie, without a copy; short ones and bytes made by the caller
/// go into the batch's own buffer. There are two batches: one is filled while
/// the other is written on a thread of its own (BackgroundWriter).
/// Hence the two-buffer rule (doc/design.md): bytes referred to must stay as
/// they are until the second `send` after they were added returns, or `flush`
/// does; a caller that reads through BlockReader, and sends once after each
/// block, keeps it.
class SpanWriter final : public OutputSink {
 public:
  /// The size of each batch's own buffer: the most bytes `room` hands out at once.
  static constexpr std::size_t OWN_SIZE = 1 << 20;
  /// The block size to read in: a block of it converts to at most OWN_SIZE
  /// bytes (a byte becomes two at most), so that its result goes out in one
  /// batch while the next block is read and converted.
  static constexpr std::size_t READ_SIZE = OWN_SIZE / 2;
  /// The most spans one batch holds.
  static constexpr std::size_t MAX_SPANS = 4096;

  /// Writes to `file`. A writer of no file (one not open) writes nothing.
  explicit SpanWriter(platform::File file);
  /// Writes to `memory`, appending, at once and on the caller's thread (for
  /// tests and tools that want the bytes without a file). `memory` must
  /// outlive the writer.
  explicit SpanWriter(std::string& memory);
  ~SpanWriter() = default;

  /// Gives a writer made without a file (and with nothing sent yet) the file
  /// to write to: its buffers can be had before the file is opened.
  void attach(platform::File file) { file_ = std::move(file); }

  /// Ends the batch being filled and starts writing it, and returns at once
  /// (after the write of the batch before is done): the write goes on while the
  /// caller converts what comes next. False once any write has failed.
  bool send();
  /// Writes everything added and waits until it is written. False once any
  /// write has failed.
  bool flush();

  /// The file, still owned by the writer. Prefer `release_file`.
  platform::File& file() { return file_; }
  /// Waits until the write under way is done and hands the file over. What
  /// was gathered and not sent is not written (`flush` first). The writer
  /// writes nothing after this: `send` and `flush` return false.
  platform::File release_file();

 private:
  static void overflow(OutputSink& sink, std::size_t room);

  /// What one write takes: the spans, and the own buffer that holds some of them.
  struct Batch {
    std::vector<platform::ByteSpan> spans = std::vector<platform::ByteSpan>(MAX_SPANS);
    PageBuffer own{OWN_SIZE};
  };
  /// Starts filling batch `filling_`.
  void use_batch() {
    Batch& b = batches_[filling_];
    use(b.spans.data(), b.spans.size(), b.own.get(), OWN_SIZE);
  }

  platform::File file_;
  std::string* memory_ = nullptr;  ///< if not null, the sink instead of `file_`
  Batch batches_[2];               ///< one being filled while the other is written
  int filling_ = 0;
  bool failed_ = false;
  /// Last: it ends first. (The command writes through a BackgroundWriter of
  /// its own; this writer serves tests and tools, and writes on a thread
  /// where the process may use more than one processor.)
  BackgroundWriter background_{file_, platform::usable_processors() > 1};
};

}  // namespace mojiyose
