#pragma once

#include <cstdint>
#include <string_view>

#include "textio/text_line_writer.h"

namespace mojiyose {

/// Standard output, written as DOS text (every LF as CR LF).
///
/// On a terminal or another character device each message is shown as soon as
/// it is printed, and the progress marks of each block read (a millisecond's
/// work on a fast disk) are shown together, in one write: a file of millions of
/// short lines is not slowed by a write per mark, and the bytes are the same.
/// Redirected to a file or a pipe, the output is written in blocks.
///
/// The messages are advisory: once a write to standard output fails (closed,
/// full, a pipe whose reader left), the console falls silent and the run goes
/// on as before.
class Console {
 public:
  explicit Console(bool char_device);

  void print(std::string_view text);
  /// `n` progress marks, those of one block read.
  void marks(uint64_t n);
  /// Writes out what is gathered.
  void flush();
  /// Writes out what is gathered, at the end of the run.
  void finish() { flush(); }

 private:
  TextLineWriter out_;
  bool char_device_;
};

}  // namespace mojiyose
