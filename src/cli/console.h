#pragma once

#include <cstdint>
#include <string_view>

#include "textio/text_line_writer.h"

namespace mojiyose {

/// Standard output, written as DOS text (every LF as CR LF).
///
/// On a terminal or another character device each message is shown as soon as
/// it is printed. Progress marks are gathered and shown together, at most about a
/// tenth of a second after they were printed, so that a file of millions of short
/// lines is not slowed by one write per mark; the bytes are the same either way.
/// Redirected to a file or a pipe, the output is written in blocks.
class Console {
 public:
  explicit Console(bool char_device);

  void print(std::string_view text);
  /// One progress mark.
  void mark();
  /// `n` progress marks.
  void marks(uint64_t n);
  /// Writes out what is gathered. False if any write to standard output failed.
  bool finish();

 private:
  static constexpr uint64_t MARK_DELAY_MS = 100;
  /// How many marks pass between looks at the clock.
  static constexpr uint32_t MARKS_PER_CLOCK_CHECK = 64;

  void flush();

  TextLineWriter out_;
  bool char_device_;
  uint32_t marks_since_check_ = 0;
  uint64_t last_flush_ms_ = 0;
};

}  // namespace mojiyose
